// The window's close button as a player clicks it: the window manager's close message
// (WM_PROTOCOLS with WM_DELETE_WINDOW) sent through the X server to the window, which its program
// reads with its other window events.
#pragma once

#include <chrono>

struct GLFWwindow;
typedef struct _XDisplay Display;

namespace kp::test
{
// Sends the close message to `window` (another program's, found by the caller) over `display`.
void SendCloseMessage(Display* display, unsigned long window);

// Clicks the close button of a GLFW window of this process: the message goes out on GLFW's own
// connection, then the window's events are read, as the program's frame reads them, until GLFW has
// taken the close request (the window's close flag set), for at most `patience`. Whether it did.
bool ClickCloseButton(GLFWwindow* window, std::chrono::milliseconds patience);
} // namespace kp::test
