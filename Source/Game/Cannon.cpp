/*
 * Drives a cannon that sits on a carrier object, its parent, whose Stats hold reload and respawn
 * state. Update runs a small machine: ready, a one-update fired state when the carrier's reload is
 * full, and a carrier-down state that hides the cannon until a respawning carrier's clock runs
 * out. AimAt picks the shown row from the carrier's kind and the target's position relative to it.
 */
#include "Game/Cannon.h"

#include "Game/GameObjectNames.h"
#include "Game/SpriteRows.h"
#include "Objects/Stats.h"
#include "Objects/Transform.h"

#include <cmath>
#include <optional>
#include <string>

namespace
{
enum CannonState
{
    kReady = 0,
    kFired = 1,
    kCarrierDown = 3,
};

enum class CarrierKind
{
    Tower,
    Airship,
    Other,
};

CarrierKind KindOf(const GameObject& carrier)
{
    if (carrier.name.find(ObjectNames::kTowerWord) != std::string::npos)
    {
        return CarrierKind::Tower;
    }
    return carrier.name.find(ObjectNames::kAirshipWord) != std::string::npos ? CarrierKind::Airship
                                                                              : CarrierKind::Other;
}

// The aim row for a target at `target` seen from `carrier`, or none.
std::optional<int> AimRow(CarrierKind kind, const glm::vec3& carrier, const glm::vec3& target, float targetWidth)
{
    // Example: a tower at (0, 0) and a target at (10, 5) of width 4; the target spans 8 to 12,
    // which excludes 0, and lies right and above, so row 3.
    if (kind == CarrierKind::Other || target.y == carrier.y)
    {
        return std::nullopt;
    }
    const bool above = target.y > carrier.y;
    const bool tower = kind == CarrierKind::Tower;
    // Strict bounds: a carrier exactly on the target's edge falls to the side tests.
    if (target.x - targetWidth / 2.0f < carrier.x && carrier.x < target.x + targetWidth / 2.0f)
    {
        return above ? (tower ? 4 : 3) : (tower ? 0 : 6);
    }
    if (target.x > carrier.x)
    {
        return above ? (tower ? 3 : 2) : 1;
    }
    if (target.x < carrier.x)
    {
        return above ? (tower ? 5 : 4) : (tower ? 7 : 5);
    }
    // Reached only when the x values are equal and the overlap test failed, as with a width of 0.
    return std::nullopt;
}
} // namespace

void Cannon::Update(float dt)
{
    // The base update runs first, so currentState holds the state set in the previous update.
    Behavior::Update(dt);
    const auto* carrier = owner != nullptr ? ComponentOf<Stats>(owner->parent) : nullptr;
    if (carrier == nullptr)
    {
        return;
    }
    switch (currentState)
    {
    case kReady:
        // Fires only on the update where reloadRemaining equals the full ReloadTime and reloading
        // is off.
        if (static_cast<float>(carrier->ReloadTime) == carrier->reloadRemaining && !carrier->reloading)
        {
            nextState = kFired;
        }
        // Checked after the fire test, so a dead carrier wins in the same update.
        if (carrier->dead)
        {
            nextState = kCarrierDown;
        }
        break;
    case kFired:
        nextState = kReady;
        break;
    case kCarrierDown:
        // Only a carrier that respawns brings its cannon back, once its respawn clock has run
        // out. A carrier that never comes back (a dying airship, a tower without a respawn
        // rate) keeps it hidden, or the cannon would flash over the wreck every other frame.
        if (carrier->RespawnRate != 0 && std::trunc(carrier->respawnRemaining) <= 0.0f)
        {
            // The clock is truncated first, so 0.7 seconds left counts as run out; the row returns
            // to 0 unless the last row is shown.
            if (CurrentRow(owner) != RowCount(owner) - 1)
            {
                ShowRow(owner, 0);
            }
            SetAlpha(owner, 1.0f);
            nextState = kReady;
        }
        else if (carrier->dead)
        {
            SetAlpha(owner, 0.0f);
        }
        break;
    default:
        break;
    }
}

void Cannon::AimAt(const Transform& target)
{
    const GameObject* carrier = owner != nullptr ? owner->parent : nullptr;
    const auto* stats = ComponentOf<Stats>(carrier);
    const auto* carrierTransform = ComponentOf<Transform>(carrier);
    if (stats == nullptr || stats->reloading || carrierTransform == nullptr)
    {
        return;
    }
    const glm::vec3 from = carrierTransform->GetWorldTranslation();
    const CarrierKind kind = KindOf(*carrier);
    std::optional<int> row;
    // An airship beyond kCityFacingX aiming at the city object always shows row 0, whatever their
    // positions.
    if (kind == CarrierKind::Airship && from.x > kCityFacingX && target.owner != nullptr &&
        target.owner->name == ObjectNames::kCity)
    {
        row = 0;
    }
    else
    {
        row = AimRow(kind, from, target.GetWorldTranslation(), target.scale.x);
    }
    // ShowRow is called only when the row changes; no row leaves the current one.
    if (row && CurrentRow(owner) != *row)
    {
        ShowRow(owner, *row);
    }
}
