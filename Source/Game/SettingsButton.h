// SettingsButton: the play field's pause button ("II"). While a round exists it pauses the round
// exactly as Escape does: the play field stops, every timer pauses (the round clock and the star
// clocks with them) and the pause menu opens on top; "Resume" or Escape resumes it. Without a round
// it only shows the pause menu.
//
// Threading: main thread. Ownership: as every button (Button.h).
#pragma once

#include "Game/Button.h"

class SettingsButton final : public CopyCloned<SettingsButton, Button>
{
public:
    SettingsButton() : CopyCloned(ButtonClass::SettingsButton) {}

protected:
    void Act() override;
};
