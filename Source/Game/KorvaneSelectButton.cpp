/*
 * Runs the airship-type select buttons over shared globals. gShownStatType records which type's
 * HP, SP and DM displays are out of the play field's stash, and gSelectedType records the type
 * that launches use. Init clears the shown type, so the next Update does the first sorting. Act
 * then moves displays between the stash and the list, refreshes the upgrade buttons and updates
 * the cost text. Displays are found by name: the type word followed by a suffix.
 */
#include "Game/KorvaneSelectButton.h"

#include "Engine/SpriteSourceManager.h"
#include "Game/Airships.h"
#include "Game/GameGlobals.h"
#include "Game/GameObjectNames.h"
#include "Game/SceneObjects.h"
#include "Game/UpgradeButton.h"
#include "Objects/Scene.h"
#include "Objects/SceneManager.h"
#include "Objects/Sprite.h"
#include "Objects/Stats.h"

#include <array>
#include <string>

namespace
{
// A type's displays, in the order they move.
constexpr std::array<const char*, 3> kDisplaySuffixes = {"HP", "SP", "DM"};
// The types whose displays the first sorting stashes.
constexpr std::array<int, 2> kInitiallyHiddenTypes = {2, 3};

// The type's word with the suffix appended, so each type has one display name per suffix.
std::string DisplayName(int type, const char* suffix)
{
    return std::string(Airships::TypeWord(type)) + suffix;
}

void StashDisplaysOf(int type)
{
    Scene* playField = SceneManager::Find(SceneManager::kPlayField);
    // A shown type of 0, or any value that is not a type, stashes nothing; that is why hiding does
    // nothing before the first sorting.
    if (playField == nullptr || !Airships::IsType(type))
    {
        return;
    }
    for (const char* suffix : kDisplaySuffixes)
    {
        StashObject(*playField, DisplayName(type, suffix));
    }
}
} // namespace

void KorvaneSelectButton::Init()
{
    Button::Init();
    gShownStatType = 0;
    // A new play field shows the first type selected (its marker, cost and displays), so the
    // selection starts there too instead of staying on the last round's type.
    gSelectedType = Airships::kFirstType;
}

void KorvaneSelectButton::Update(float dt)
{
    // Every select button checks this, but the first one to run sets gShownStatType, so only that
    // button sorts.
    if (gShownStatType == 0)
    {
        for (int hidden : kInitiallyHiddenTypes)
        {
            StashDisplaysOf(hidden);
        }
        ShowDeployCost();
        UpgradeButton::RefreshStatDisplays(type);
        // Recorded as the first type, so the next Act stashes those displays.
        gShownStatType = Airships::kFirstType;
    }
    Button::Update(dt);
}

void KorvaneSelectButton::Act()
{
    gSelectedType = type;
    ShowSelection();
    ShowStatDisplays();
    UpgradeButton::RefreshStatDisplays(type);
    ShowDeployCost();
    // Set last: ShowStatDisplays must still see the previous type in order to stash its displays.
    gShownStatType = type;
}

void KorvaneSelectButton::ShowSelection() const
{
    const GameObject* marker = FindSceneObject(SceneManager::kPlayField, ObjectNames::kSelectionMarker);
    GameObject* icon = marker != nullptr ? marker->FindChild(ObjectNames::kSelectionIcon) : nullptr;
    auto* sprite = ComponentOf<Sprite>(icon);
    if (sprite != nullptr && Airships::IsType(type))
    {
        // The sheet is looked up by the type word, so the sprite source must carry the type's
        // name.
        sprite->spriteSource = SpriteSourceManager::Get(Airships::TypeWord(type));
    }
}

void KorvaneSelectButton::HideStatDisplays()
{
    StashDisplaysOf(gShownStatType);
}

void KorvaneSelectButton::ShowStatDisplays() const
{
    HideStatDisplays();
    Scene* playField = SceneManager::Find(SceneManager::kPlayField);
    if (playField == nullptr || !Airships::IsType(type))
    {
        return;
    }
    for (const char* suffix : kDisplaySuffixes)
    {
        UnstashObject(*playField, DisplayName(type, suffix));
    }
}

void KorvaneSelectButton::ShowDeployCost() const
{
    // The type's archetype in the play field carries its Cost; a missing archetype or display
    // leaves the text as it was.
    const auto* cost = ComponentOf<Stats>(FindSceneObject(SceneManager::kPlayField, Airships::ArchetypeName(type)));
    auto* text = ComponentOf<Sprite>(FindSceneObject(SceneManager::kPlayField, ObjectNames::kDeployCost));
    if (cost != nullptr && text != nullptr)
    {
        text->SetText(std::to_string(cost->Cost));
    }
}
