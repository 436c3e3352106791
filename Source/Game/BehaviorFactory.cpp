/*
 * Turns behaviour choices into new components and reads an object file's behaviour keys.
 * ConstructBehavior and ConstructEmitterBehavior switch on the chosen class and allocate it with
 * new; CreateBehavior and CreateEmitterBehavior then write its name.
 * GameBehaviorMaker::ReadBehaviors first adds the particle behaviour named by "EmitterBehavior",
 * then each behaviour ChooseBehaviors gives for "Behavior"."Name", applying "Time" to Star
 * choices. GameBehaviors hands out one maker built on first use.
 */
#include "Game/BehaviorFactory.h"

#include "Engine/JsonAsset.h"
#include "Game/BackButton.h"
#include "Game/Background.h"
#include "Game/BehaviorBlackSquare.h"
#include "Game/Cannon.h"
#include "Game/City.h"
#include "Game/CoinButton.h"
#include "Game/CreditButton.h"
#include "Game/CreditReturn.h"
#include "Game/EmitterDeath.h"
#include "Game/EmitterExplosion.h"
#include "Game/EmitterKey.h"
#include "Game/EmitterTest.h"
#include "Game/FPSDisplay.h"
#include "Game/GoldCounter.h"
#include "Game/HealthBar.h"
#include "Game/Korvane.h"
#include "Game/KorvaneSelectButton.h"
#include "Game/MainConfirm.h"
#include "Game/MenuButton.h"
#include "Game/NoButton.h"
#include "Game/PlayButton.h"
#include "Game/QuitButton.h"
#include "Game/ResumeButton.h"
#include "Game/RetryButton.h"
#include "Game/RoundTimer.h"
#include "Game/ScreenToggle.h"
#include "Game/SettingsButton.h"
#include "Game/SpawnButton.h"
#include "Game/Star.h"
#include "Game/StarResult.h"
#include "Game/TimerResult.h"
#include "Game/Tower.h"
#include "Game/TutorialButton.h"
#include "Game/UpgradeButton.h"
#include "Game/VolumeSlider.h"
#include "Game/VolumeToggle.h"
#include "Game/YesButton.h"
#include "Objects/BehaviorMaker.h"
#include "Objects/GameObject.h"

namespace
{
// Constructs the class with its argument.
Behavior* ConstructBehavior(const BehaviorChoice& choice)
{
    // Every enumerator has a case; the argument reaches only Tower, Korvane, UpgradeButton,
    // Background, SpawnButton and KorvaneSelectButton, text only Background, and seconds only
    // Star.
    switch (choice.kind)
    {
    case BehaviorClass::Tower:
        return new Tower(choice.argument);
    case BehaviorClass::Korvane:
        return new Korvane(choice.argument);
    case BehaviorClass::Cannon:
        return new Cannon();
    case BehaviorClass::RoundTimer:
        return new RoundTimer();
    case BehaviorClass::GoldCounter:
        return new GoldCounter();
    case BehaviorClass::TimerResult:
        return new TimerResult();
    case BehaviorClass::VolumeSlider:
        return new VolumeSlider();
    case BehaviorClass::VolumeToggle:
        return new VolumeToggle();
    case BehaviorClass::ScreenToggle:
        return new ScreenToggle();
    case BehaviorClass::FPSDisplay:
        return new FPSDisplay();
    case BehaviorClass::UpgradeButton:
        return new UpgradeButton(choice.argument);
    case BehaviorClass::Background:
        return new Background(choice.argument, choice.text);
    case BehaviorClass::City:
        return new City();
    case BehaviorClass::StarResult:
        return new StarResult();
    case BehaviorClass::Star:
        return new Star(choice.seconds);
    case BehaviorClass::HealthBar:
        return new HealthBar();
    case BehaviorClass::BehaviorBlackSquare:
        return new BehaviorBlackSquare();
    case BehaviorClass::PlayButton:
        return new PlayButton();
    case BehaviorClass::CreditReturn:
        return new CreditReturn();
    case BehaviorClass::SettingsButton:
        return new SettingsButton();
    case BehaviorClass::TutorialButton:
        return new TutorialButton();
    case BehaviorClass::YesButton:
        return new YesButton();
    case BehaviorClass::NoButton:
        return new NoButton();
    case BehaviorClass::QuitButton:
        return new QuitButton();
    case BehaviorClass::CoinButton:
        return new CoinButton();
    case BehaviorClass::MainConfirm:
        return new MainConfirm();
    case BehaviorClass::MenuButton:
        return new MenuButton();
    case BehaviorClass::CreditButton:
        return new CreditButton();
    case BehaviorClass::ResumeButton:
        return new ResumeButton();
    case BehaviorClass::BackButton:
        return new BackButton();
    case BehaviorClass::RetryButton:
        return new RetryButton();
    case BehaviorClass::SpawnButton:
        return new SpawnButton(choice.argument);
    case BehaviorClass::KorvaneSelectButton:
        return new KorvaneSelectButton(choice.argument);
    }
    // Reached only for a value outside the enumerators; the null then passes out of CreateBehavior
    // unchanged.
    return nullptr;
}

EmitterBehavior* ConstructEmitterBehavior(EmitterBehaviorClass kind)
{
    switch (kind)
    {
    case EmitterBehaviorClass::EmitterTest:
        return new EmitterTest();
    case EmitterBehaviorClass::EmitterExplosion:
        return new EmitterExplosion();
    case EmitterBehaviorClass::EmitterDeath:
        return new EmitterDeath();
    case EmitterBehaviorClass::EmitterKey:
        return new EmitterKey();
    case EmitterBehaviorClass::None:
        break;
    }
    // None and any value outside the enumerators give null.
    return nullptr;
}
} // namespace

Behavior* CreateBehavior(const BehaviorChoice& choice)
{
    Behavior* behavior = ConstructBehavior(choice);
    // An empty storedName keeps the constructor's name: a City is renamed "Tower", while a
    // PlayButton keeps its own.
    if (behavior != nullptr && !choice.storedName.empty())
    {
        behavior->name = choice.storedName;
    }
    return behavior;
}

namespace
{
// A new particle behaviour (slot 9) of the chosen class, named with choice.storedName; null for
// None.
Component* CreateEmitterBehavior(const EmitterBehaviorChoice& choice)
{
    EmitterBehavior* behavior = ConstructEmitterBehavior(choice.kind);
    if (behavior != nullptr)
    {
        // Written even when empty, unlike CreateBehavior; every emitter row carries a non-empty
        // name.
        behavior->name = choice.storedName;
    }
    return behavior;
}

class GameBehaviorMaker final : public BehaviorMaker
{
public:
    void ReadBehaviors(GameObject& object, const rapidjson::Value& root) const override
    {
        // Presence is checked first, so an object without the key gets no particle behaviour.
        if (trindle::FindJsonMember(root, "EmitterBehavior") != nullptr)
        {
            const std::string text = trindle::JsonString(root, "EmitterBehavior");
            // A text matching no row yields null, which is still handed to AddComponent.
            object.AddComponent(CreateEmitterBehavior(ChooseEmitterBehavior(text)));
        }

        if (const rapidjson::Value* behavior = trindle::FindJsonMember(root, "Behavior"))
        {
            // "Behavior" is passed to RequireJsonObject before its "Name" is read.
            trindle::RequireJsonObject(*behavior, "Behavior");
            const std::string behaviorName = trindle::JsonString(*behavior, "Name");
            // Each choice is a copy, so its seconds can be changed here; several choices go into
            // the one slot one after another.
            for (BehaviorChoice choice : ChooseBehaviors(behaviorName))
            {
                // Only Star choices take "Time", and only when the key is present; otherwise
                // kDefaultStarSeconds stays. "Time": 45 gives 45.0 seconds, read as an integer.
                if (choice.kind == BehaviorClass::Star && trindle::FindJsonMember(root, "Time") != nullptr)
                {
                    choice.seconds = static_cast<float>(trindle::JsonInt(root, "Time"));
                }
                // A later choice replaces an earlier one in the behaviour slot.
                object.AddComponent(CreateBehavior(choice));
            }
        }
    }

    StateMachineComponent* MakeAirshipBehavior(int type) const override
    {
        // The airship launch builds a Korvane of the given type with an empty storedName, so it
        // keeps its constructor's name rather than the "KorvaneS"-style name the reader writes.
        return CreateBehavior(BehaviorChoice{BehaviorClass::Korvane, type, {}, 0.0f, {}});
    }
};
} // namespace

const BehaviorMaker& GameBehaviors()
{
    // A function-local static: built on the first call, and every call returns the same object.
    static const GameBehaviorMaker maker;
    return maker;
}
