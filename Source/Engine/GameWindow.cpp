/*
 * Manages the game window from start to end. OpenGameWindow initialises GLFW, opens a full-screen
 * OpenGL 3.3 core window on the primary monitor and fills the shared globals (window, size,
 * position, previousTime), which ToggleFullscreen and input then read; CloseGameWindow undoes
 * this. GLFW errors raised during start-up reach a file-local string through a callback and are
 * added to the failure message. The focus callback mutes or restores the volume through
 * GameSound's helpers.
 */
#include "Engine/GameWindow.h"

#include "Engine/Camera.h"
#include "Engine/EngineGlobals.h"
#include "Engine/FrameScenes.h"
#include "Engine/GameSound.h"
#include "Engine/Input.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace
{
// Passed as context hints before the window is created; glad then loads the matching entry points.
constexpr int kOpenGlMajorVersion = 3;
constexpr int kOpenGlMinorVersion = 3;

// GLFW's own description of its last error, for the start-up failure message.
std::string g_lastGlfwError;

// Keeps only the most recent error; a later GLFW error overwrites an earlier one.
void RememberGlfwError(int code, const char* description)
{
    // A null description leaves the text after the colon empty.
    g_lastGlfwError =
        "GLFW error " + std::to_string(code) + ": " + (description != nullptr ? description : "");
}

std::string WithGlfwReason(const std::string& what)
{
    // With no recorded error the message stays as it is; otherwise the error is added in
    // parentheses, as in "what (GLFW error 5: text)".
    return g_lastGlfwError.empty() ? what : what + " (" + g_lastGlfwError + ")";
}
} // namespace

bool OpenGameWindow(std::string& error)
{
    // Cleared first so an earlier attempt's error is not blamed on this one; the callback is set
    // before glfwInit so that glfwInit's own failure is recorded too.
    g_lastGlfwError.clear();
    glfwSetErrorCallback(RememberGlfwError);
    if (glfwInit() == GLFW_FALSE)
    {
        error = WithGlfwReason("GLFW cannot be initialised; is there a display?");
        return false;
    }
    // GLFW's clock starts at glfwInit: the first frame's step is the time since then.
    previousTime = 0.0;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, kOpenGlMajorVersion);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, kOpenGlMinorVersion);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    // Without a primary monitor no video mode is requested, and both cases fail below.
    const GLFWvidmode* mode = primary != nullptr ? glfwGetVideoMode(primary) : nullptr;
    if (mode == nullptr)
    {
        error = WithGlfwReason("no monitor or video mode to open a full-screen window on");
        // Each failure after glfwInit terminates GLFW, so a false result always leaves GLFW
        // terminated.
        glfwTerminate();
        return false;
    }
    window = glfwCreateWindow(mode->width, mode->height, kStartupWindowTitle, primary, nullptr);
    if (window == nullptr)
    {
        error = WithGlfwReason("the full-screen window with an OpenGL 3.3 core context cannot be created");
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(window);
    glfwFocusWindow(window);
    glfwSwapInterval(0);
    if (gladLoadGL(glfwGetProcAddress) == 0)
    {
        // Built without WithGlfwReason because this failure comes from glad, not from GLFW.
        error = "the OpenGL 3.3 core entry points cannot be loaded";
        glfwDestroyWindow(window);
        // Cleared so no later code sees the destroyed window.
        window = nullptr;
        glfwTerminate();
        return false;
    }

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha blending: the source is weighted by its alpha and the destination by one minus that
    // alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    int x = 0;
    int y = 0;
    // This position and the mode's size become the rectangle that ToggleFullscreen restores the
    // first time it leaves full screen.
    glfwGetWindowPos(window, &x, &y);
    glfwSetWindowFocusCallback(window, OnWindowFocus);
    windowWidth = static_cast<float>(mode->width);
    windowHeight = static_cast<float>(mode->height);
    windowX = static_cast<float>(x);
    windowY = static_cast<float>(y);

    // Handed to input last, once every step has succeeded.
    Input::SetWindow(window);
    return true;
}

void CloseGameWindow()
{
    glfwDestroyWindow(window);
    window = nullptr;
    // Input is detached before GLFW ends, so it keeps no pointer to the destroyed window.
    Input::SetWindow(nullptr);
    glfwTerminate();
}

void ToggleFullscreen()
{
    GLFWmonitor* monitor = glfwGetWindowMonitor(window);
    // Recorded before switching, so it reflects the state the toggle started from.
    wasFullscreen = monitor != nullptr;
    if (monitor != nullptr)
    {
        // GLFW ignores the refresh rate when no monitor is given; the window returns to the stored
        // rectangle.
        glfwSetWindowMonitor(window, nullptr, static_cast<int>(windowX), static_cast<int>(windowY),
                             static_cast<int>(windowWidth), static_cast<int>(windowHeight), 0);
        glfwSetWindowAspectRatio(window, Camera::kAspectNumerator, Camera::kAspectDenominator);
        // The frame loop keeps the size current, so leaving full screen normally ends maximised.
        const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
        // For example, with a 1920x1080 mode, a stored size of 1920x1080 is maximised while
        // 1280x720 is left as it is.
        if (mode != nullptr && windowWidth == static_cast<float>(mode->width) &&
            windowHeight == static_cast<float>(mode->height))
        {
            glfwMaximizeWindow(window);
        }
        return;
    }
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    // The windowed rectangle is saved before switching, so the next toggle can restore it.
    glfwGetWindowSize(window, &width, &height);
    glfwGetWindowPos(window, &x, &y);
    windowWidth = static_cast<float>(width);
    windowHeight = static_cast<float>(height);
    windowX = static_cast<float>(x);
    windowY = static_cast<float>(y);
    fullscreenMonitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = glfwGetVideoMode(fullscreenMonitor);
    // With no video mode the window stays windowed, though the stored rectangle has already been
    // updated.
    if (mode == nullptr)
    {
        return;
    }
    // Uses the monitor's current mode, refresh rate included, so the display mode itself is
    // unchanged.
    glfwSetWindowMonitor(window, fullscreenMonitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    glfwSetWindowAspectRatio(window, Camera::kAspectNumerator, Camera::kAspectDenominator);
}

void OnWindowFocus(GLFWwindow* /*focusWindow*/, int focused)
{
    // GLFW passes a nonzero value when focus is gained and zero when it is lost.
    if (focused != 0)
    {
        // The saved levels come back even when the player had muted with the mute key.
        isMuted = false;
        WriteVolumeLevels(volumeLevel1, volumeLevel2);
        return;
    }
    // The scenes hear of it first: the game pauses a round as Escape does, so a player who looks
    // away loses neither time nor stars.
    if (FrameScenes* scenes = InstalledFrameScenes())
    {
        // When no scenes are installed, losing focus only mutes.
        scenes->FocusLost();
    }
    isMuted = true;
    // isMuted is set first, so ApplyMuteRule writes zeros.
    ApplyMuteRule();
}
