#include "Engine/Engine.h"

#include "Engine/EngineGlobals.h"
#include "Engine/Fade.h"
#include "Engine/FrameScenes.h"
#include "Engine/GameSound.h"
#include "Engine/GameWindow.h"
#include "Engine/Input.h"
#include "Engine/MeshManager.h"
#include "Engine/Renderer.h"
#include "Engine/SpriteSourceManager.h"
#include "Engine/Timer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

void EngineInit()
{
    RendererInit(window);
    Sound().StartUp();
    if (FrameScenes* scenes = InstalledFrameScenes())
    {
        scenes->OpenFirst(kFirstSceneName);
    }
}

void EngineUpdate(float dt)
{
    TickFades(dt);
    Input::Poll();
    if (Input::WentDown(kMuteKey))
    {
        isMuted = !isMuted;
        ApplyMuteRule();
    }
    Sound().RenderAudio();
    TickTimers(dt);
    if (FrameScenes* scenes = InstalledFrameScenes())
    {
        scenes->Update(dt);
    }
    if (Input::WentDown(kFullscreenKey))
    {
        ToggleFullscreen();
    }
}

void RenderFrame()
{
    Renderer::BeginDrawPass();
    if (FrameScenes* scenes = InstalledFrameScenes())
    {
        scenes->Draw();
    }
    Renderer::PresentOffscreenImage();
}

void EngineRender()
{
    RenderFrame();
    glfwSwapBuffers(Renderer::objects.renderWindow);
}

void EngineShutdown()
{
    SpriteSourceManager::DestroyAll();
    DeleteAllTimers();
    MeshManager::DestroyAll();
    // Nothing may be cut at the sound engine's end: every play fades out, one-shots too, on objects
    // still in a scene and on those that went while their one-shots played on; the sound's
    // shutdown renders the fades. (An object that goes while the game runs lets its one-shots play.)
    StopEveryPlayOfTheGame();
    if (FrameScenes* scenes = InstalledFrameScenes())
    {
        scenes->DestroyAll();
    }
    // Fades outlive the frame loop only as long as the behaviours that point at them: their records
    // (whose timers were just deleted) go once the scenes are gone, so nothing is left dangling.
    DeleteAllFades();
    Sound().ShutDown();
    RendererDeleteOffscreenFramebuffer();
}
