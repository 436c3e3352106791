/*
 * Runs a tower. On contact with a living airship it aims its gun and, unless reloading, deals its
 * AttackDamage through Korvane::TakeDamage, sets reloading and enters the fired state, which the
 * next update turns back to idle. Once Stats reports death, every update goes to Explode. On its
 * first call, flagged by the airship's killing hit, Explode plays the explosion and pays the
 * bounty into gGold. On later calls it revives the tower once the respawn countdown lands in its
 * window.
 */
#include "Game/Tower.h"

#include "Game/Cannon.h"
#include "Game/GameGlobals.h"
#include "Game/GameObjectNames.h"
#include "Game/Korvane.h"
#include "Game/SoundEvents.h"
#include "Game/SpriteRows.h"
#include "Objects/Animation.h"
#include "Objects/ObjectSound.h"
#include "Objects/Stats.h"
#include "Objects/Transform.h"

#include <string>

namespace
{
constexpr const char* kBallista = "TowerBallista";
constexpr const char* kTowerGun = "TowerCannon";
constexpr const char* kExplosion = "WoodTowerExplosion";
// The respawn countdown brings a tower back once it is below 0 but above this (the -90 of a tower
// without a respawn rate never passes).
constexpr float kRespawnFloor = -89.0f;

// Wood and stone have cues of their own; another kind is silent.
bool HasCues(int kind)
{
    return kind == Tower::kWood || kind == Tower::kStone;
}

void AimGunAt(GameObject* gun, const GameObject& target)
{
    auto* cannon = ComponentOf<Cannon>(gun);
    const auto* targetTransform = target.GetComponent<Transform>();
    if (cannon != nullptr && targetTransform != nullptr)
    {
        cannon->AimAt(*targetTransform);
    }
}
} // namespace

void Tower::Init()
{
    SetStateZero();
    if (owner != nullptr)
    {
        SetAnimationPlaying(owner->FindChild(kExplosion), false);
    }
}

void Tower::OnCollision(GameObject* other)
{
    auto* airship = ComponentOf<Korvane>(other);
    const auto* airshipStats = ComponentOf<Stats>(other);
    auto* stats = Own<Stats>();
    // Only airships are fought: an archetype (named like one, without the airship behaviour) is not.
    if (other == nullptr || other->name.find(ObjectNames::kAirshipWord) == std::string::npos || airship == nullptr ||
        airshipStats == nullptr || airshipStats->dead || stats == nullptr || stats->dead)
    {
        return;
    }
    // Aims even while reloading; only the damage below waits for the reload.
    Attack(other);
    if (stats->reloading || airshipStats->dead)
    {
        return;
    }
    airship->TakeDamage(static_cast<float>(stats->AttackDamage));
    stats->reloading = true;
    nextState = kFired;
    // The tower's animation starts unless it already shows its last row. Example: with 4 rows, row
    // 3 stays still.
    if (CurrentRow(owner) + 1 != RowCount(owner))
    {
        SetAnimationPlaying(owner, true);
    }
    if (HasCues(kind))
    {
        PostEventOn(owner, SoundEvents::kTowerFire[kind]);
    }
}

void Tower::Attack(GameObject* other)
{
    if (kind == kWood)
    {
        GameObject* ballista = owner->FindChild(kBallista);
        if (ballista == nullptr)
        {
            return;
        }
        AimGunAt(ballista, *other);
        const auto* stats = Own<Stats>();
        // While reloading the ballista animates; otherwise the tower's own animation advances by
        // one frame.
        if (stats != nullptr && stats->reloading)
        {
            SetAnimationPlaying(ballista, true);
        }
        else if (auto* animation = Own<Animation>())
        {
            animation->StepFrame();
        }
    }
    else if (kind == kStone)
    {
        GameObject* gun = owner->FindChild(kTowerGun);
        if (gun != nullptr)
        {
            AimGunAt(gun, *other);
            SetAnimationPlaying(gun, true);
        }
    }
}

void Tower::Update(float dt)
{
    Behavior::Update(dt);
    const auto* stats = Own<Stats>();
    if (stats != nullptr && stats->dead)
    {
        // Written directly, so a dead tower runs Explode on every update until it is revived.
        currentState = kDestroyed;
        Explode();
        return;
    }
    switch (currentState)
    {
    case kIdle:
        // Idle moves on to damaged once Stats is flagged damaged.
        if (stats != nullptr && stats->damaged)
        {
            nextState = kDamaged;
        }
        break;
    case kFired:
        // The fired state lasts a single update.
        nextState = kIdle;
        break;
    case kDestroyed:
        // A tower still in the destroyed state but no longer dead goes through Explode, which
        // restores it and requests idle.
        Explode();
        break;
    default:
        break;
    }
}

void Tower::Explode()
{
    auto* stats = Own<Stats>();
    // Set only by the airship's killing hit and cleared at the end, so sounds, bounty and row
    // change come once per destruction.
    if (explodePending)
    {
        RestartAnimation(owner->FindChild(kExplosion));
        if (HasCues(kind))
        {
            PlayCue(owner, SoundEvents::kTowerDestroyed[kind]);
        }
        PlayCue(owner, SoundEvents::kTowerCollapse);
        // Example: a wood tower pays kWoodBounty, and any other kind pays kStoneBounty.
        gGold += kind == kWood ? kWoodBounty : kStoneBounty;
        ShowNextRow(owner);
    }
    // The window lies strictly between -89 and 0: -0.5 revives the tower, while 0.5 and -90 do
    // not.
    if (stats != nullptr && stats->dead && stats->respawnRemaining < 0.0f && stats->respawnRemaining > kRespawnFloor)
    {
        stats->dead = false;
        ShowRow(owner, 0);
        stats->health = stats->MaxHealth;
    }
    // Also runs right after a revival: health is refilled, the countdown is reloaded from
    // RespawnRate and idle is requested.
    if (stats != nullptr && !stats->dead)
    {
        ShowRow(owner, 0);
        stats->health = stats->MaxHealth;
        stats->respawnRemaining = static_cast<float>(stats->RespawnRate);
        nextState = kIdle;
    }
    explodePending = false;
}
