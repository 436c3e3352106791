/*
 * Runs frames until the window is asked to close or a signal asked for the end. Each frame is
 * timed by glfwGetTime, and that step feeds both the engine and the frames-per-second meter. The
 * meter keeps its count and sum across frames and resets after each full window.
 */
#include "Engine/FrameLoop.h"

#include "Engine/EndSignals.h"
#include "Engine/Engine.h"
#include "Engine/EngineGlobals.h"
#include "Engine/GameWindow.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

bool FrameRateMeter::AddFrame(float dt)
{
    ++m_frames;
    m_accumulated += dt;
    if (static_cast<double>(m_accumulated) < kFrameRateWindowSeconds)
    {
        return false;
    }
    // Twelve frames whose steps add up to 0.11 s give 12 × 10 = 120, whatever their exact total.
    framesPerSecond = static_cast<float>(m_frames * kFrameRateScale);
    m_accumulated = 0.0f;
    m_frames = 0;
    return true;
}

void FrameLoop::RunFrame()
{
    // The first frame's step is the time since glfwInit, start-up included.
    const double now = glfwGetTime();
    const float dt = static_cast<float>(now - previousTime);
    previousTime = now;

    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    windowWidth = static_cast<float>(width);
    windowHeight = static_cast<float>(height);

    EngineUpdate(dt);
    EngineRender();
    glfwPollEvents();

    if (m_meter.AddFrame(dt))
    {
        glfwSetWindowTitle(window, kGameWindowTitle);
    }
}

void FrameLoop::Run()
{
    while (!EndRequested())
    {
        RunFrame();
    }
}

bool FrameLoop::EndRequested()
{
    // The signal becomes the window's close request, so the single check below covers both causes
    // and the flag stays set for later checks.
    if (EndSignals::Received() != 0)
    {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    return glfwWindowShouldClose(window) != GLFW_FALSE;
}
