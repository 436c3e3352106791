// The scene manager behind the engine's FrameScenes interface.
#include "Engine/FrameScenes.h"
#include "Objects/SceneManager.h"

namespace
{
class SceneManagerFrames final : public FrameScenes
{
public:
    void OpenFirst(const char* name) override { SceneManager::OpenFirstScene(name); }
    void Update(float dt) override { SceneManager::Update(dt); }
    void Draw() override { SceneManager::DrawActiveScenes(); }
    void FocusLost() override
    {
        // Losing focus during a game pauses it as Escape does: the pause menu comes up and the
        // round's clocks stop.
        if (SceneManager::Exists(SceneManager::kPlayField))
        {
            SceneManager::PauseRound();
        }
    }
    void DestroyAll() override { SceneManager::DestroyAll(); }
};
} // namespace

FrameScenes& SceneManager::Frames()
{
    static SceneManagerFrames frames;
    return frames;
}
