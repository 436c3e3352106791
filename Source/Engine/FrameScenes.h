// The scenes the engine runs. They live above the engine (the object model's scene manager), so
// the engine reaches them only through this interface, installed by the game before EngineInit:
// start-up opens the first scene, each frame updates and draws them, the window's loss of focus is
// passed on, and shutdown deletes them before the sound engine stops. With none installed the
// engine runs frames with nothing to update or draw.
//
// Threading: main thread. Ownership: the installer keeps the scenes alive while they are installed.
#pragma once

class FrameScenes
{
public:
    // Builds the scene `name` and shows it, as the first scene of the program.
    virtual void OpenFirst(const char* name) = 0;
    // One frame of dt seconds of the scenes (and of whatever flow leads from one to another).
    virtual void Update(float dt) = 0;
    // Draws the shown scenes into the current render target.
    virtual void Draw() = 0;
    // The window lost the input focus.
    virtual void FocusLost() = 0;
    // Deletes every scene and what it holds (shutdown).
    virtual void DestroyAll() = 0;

protected:
    ~FrameScenes() = default;
};

// Installs `scenes` (null uninstalls).
void InstallFrameScenes(FrameScenes* scenes);
// The installed scenes, or null.
FrameScenes* InstalledFrameScenes();
