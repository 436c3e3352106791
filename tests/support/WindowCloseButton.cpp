/*
 * Builds the window manager's close request by hand and sends it to an X11 window. For a GLFW
 * window of this process, it then pumps GLFW's events until GLFW reports the close or the caller's
 * patience runs out.
 */
#include "WindowCloseButton.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <X11/Xlib.h>

// GLFW's two X11 accessors, declared here: its native header wants the XRandR headers besides.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace kp::test
{
void SendCloseMessage(Display* display, unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask and propagation off, the X server delivers the event to the client that
    // created the window. The flush pushes it out now rather than waiting for the connection's
    // next request.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool ClickCloseButton(GLFWwindow* window, std::chrono::milliseconds patience)
{
    Display* display = glfwGetX11Display();
    if (display == nullptr || window == nullptr)
        return false;
    SendCloseMessage(display, glfwGetX11Window(window));
    constexpr double kEventWaitSeconds = 0.05;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The loop stops as soon as the close flag is set. Each wait lasts at most 0.05 s, so the call
    // can run past the deadline by up to about one wait.
    while (glfwWindowShouldClose(window) == GLFW_FALSE && std::chrono::steady_clock::now() < deadline)
        glfwWaitEventsTimeout(kEventWaitSeconds);
    return glfwWindowShouldClose(window) != GLFW_FALSE;
}
} // namespace kp::test
