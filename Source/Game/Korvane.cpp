/*
 * Drives a launched airship through a small state machine. Each update stops the launch clouds
 * once their timer is done, forces the dying state when Stats reports death, then flies, halts,
 * settles an attack or runs the death step by the current state. Collisions route the contact: a
 * living tower goes to HitTower, a living city to FireCannons and DamageCity, and a dead one of
 * either sends the airship flying on. Every landed shot sets Stats.reloading through Reloaded, and
 * that flag blocks further shots and damage from this airship. Transitions are written to
 * nextState; only the death test and the first Init write currentState directly.
 */
#include "Game/Korvane.h"

#include "Engine/Timer.h"
#include "Game/Airships.h"
#include "Game/Cannon.h"
#include "Game/City.h"
#include "Game/GameObjectNames.h"
#include "Game/SceneObjects.h"
#include "Game/SoundEvents.h"
#include "Game/SpriteRows.h"
#include "Game/Tower.h"
#include "Objects/Emitter.h"
#include "Objects/ObjectSound.h"
#include "Objects/Physics.h"
#include "Objects/Scene.h"
#include "Objects/SceneManager.h"
#include "Objects/Stats.h"
#include "Objects/Transform.h"

#include <array>
#include <cmath>
#include <string>

namespace
{
// The gun is the first of these children the airship carries.
constexpr std::array<const char*, 3> kGuns = {"Cannon", "Cannon2", "TyrantCannon"};
// Each of these that the airship carries stops emitting once startTimer is done.
constexpr std::array<const char*, 6> kLaunchClouds = {"Particle_SpawnCloud1", "Particle_SpawnCloud2",
                                                      "Particle_SpawnCloud3", "Particle_SpawnCloud4",
                                                      "Particle_SpawnCloud5", "Particle_SpawnCloud6"};
// Held still by Init and restarted by the first death step.
constexpr const char* kExplosion = "KorvaneExplosion";
// Only the first of these found stops animating at death, as with the smokes below.
constexpr std::array<const char*, 2> kWings = {"GremlinWing", "TyrantWing"};
constexpr std::array<const char*, 2> kSmokes = {"Particle_Smoke", "Big_Smoke"};

// The first child of `object` named in `names`, or null.
template <size_t Count>
GameObject* FirstChild(const GameObject* object, const std::array<const char*, Count>& names)
{
    // Order decides the result: an airship carrying both Cannon and Cannon2 gets Cannon.
    for (const char* name : names)
    {
        if (GameObject* child = object->FindChild(name))
        {
            return child;
        }
    }
    return nullptr;
}

void StopEmitting(GameObject* object)
{
    if (auto* emitter = ComponentOf<Emitter>(object))
    {
        // Only the spawn rate is zeroed; the emitter stays on the object.
        emitter->spawnRate = 0.0f;
    }
}

bool Contains(const std::string& name, const char* word)
{
    // A substring test, so any name containing the word matches, wherever the word sits.
    return name.find(word) != std::string::npos;
}
} // namespace

void Korvane::Init()
{
    // Each Init makes a new timer; the one made before stays with the timer list.
    startTimer = CreateTimer(kLaunchCloudSeconds);
    // The explosion waits for the airship's death, and the gun's firing animation for its first
    // shot (FireCannons starts it). An airship is a copy of its type's template, whose animations
    // (an animation plays from its creation) stand playing for good, since a template is neither
    // updated nor drawn: the copy would go off over its launch pad and fire its gun at nothing.
    if (owner != nullptr)
    {
        SetAnimationPlaying(owner->FindChild(kExplosion), false);
        SetAnimationPlaying(FirstChild(owner, kGuns), false);
    }
    // Runs only while the machine has never run; a later Init keeps whatever state the airship has
    // reached.
    if (currentState == kStateUninitialised)
    {
        currentState = kHalted;
        if (owner != nullptr)
        {
            ShowRow(FirstChild(owner, kGuns), kGunRestRow);
        }
    }
}

void Korvane::Update(float dt)
{
    Behavior::Update(dt);
    if (owner == nullptr)
    {
        return;
    }
    // Once the timer is done, the clouds are zeroed on every update from then on, not just once.
    if (startTimer != nullptr && startTimer->done)
    {
        for (const char* cloud : kLaunchClouds)
        {
            StopEmitting(owner->FindChild(cloud));
        }
    }
    const auto* stats = Own<Stats>();
    // Written to currentState rather than nextState, so the dying case below runs in this same
    // update.
    if (stats != nullptr && stats->dead)
    {
        currentState = kDying;
    }
    switch (currentState)
    {
    case kHalted:
        // A hit halts the airship's state but not its motion. One hit just before the halting line
        // (the city fires as soon as an airship enters its box) would let the airship drift through
        // the city and off the field: it stops at the line in this state too.
        if (PastHaltLine())
        {
            Stop();
        }
        break;
    case kFlying:
        Fly();
        break;
    case kAttacking:
        // A death this update leaves nothing pending here; an airship without Stats is treated as
        // living.
        if (stats == nullptr || !stats->dead)
        {
            if (PastHaltLine())
            {
                nextState = kHalted;
                Stop();
            }
            else
            {
                // Short of the line, an attack always hands back to flying; the next collision
                // chooses again.
                nextState = kFlying;
            }
        }
        break;
    case kDying:
        Die();
        break;
    default:
        break;
    }
}

void Korvane::Fly()
{
    // Marks the first flight step, which TakeDamage needs before a hit may halt the airship.
    launched = true;
    // Called on every flying update, not once per launch.
    PlayCue(owner, SoundEvents::kAirshipEngine);
    const auto* stats = Own<Stats>();
    const auto* transform = Own<Transform>();
    auto* physics = Own<Physics>();
    if (stats == nullptr || transform == nullptr || physics == nullptr)
    {
        return;
    }
    // Example: rotation 90 with MaxSpeed 40 gives a velocity of about (0, 40); rotation 0 gives
    // (40, 0), straight toward larger x and the halt line.
    const float speed = static_cast<float>(stats->MaxSpeed);
    const float heading = transform->rotation * kRadiansPerDegree;
    physics->velocity = glm::vec3(std::cos(heading) * speed, std::sin(heading) * speed, 0.0f);
    // Tested after the velocity is set, so the step that crosses the line still ends with velocity
    // 0.
    if (PastHaltLine())
    {
        nextState = kHalted;
        Stop();
    }
}

bool Korvane::PastHaltLine() const
{
    const auto* transform = Own<Transform>();
    // World x, not local x. An airship without a Transform counts as not past the line.
    return transform != nullptr && transform->GetWorldTranslation().x > kHaltX;
}

void Korvane::Stop()
{
    if (auto* physics = Own<Physics>())
    {
        physics->velocity = glm::vec3(0.0f);
    }
}

void Korvane::OnCollision(GameObject* other)
{
    if (other == nullptr)
    {
        return;
    }
    // Tested before the city, so a name holding both words is treated as a tower.
    if (Contains(other->name, ObjectNames::kTowerWord))
    {
        const auto* towerStats = ComponentOf<Stats>(other);
        if (towerStats != nullptr && towerStats->dead)
        {
            // A dead tower no longer holds the airship: it resumes flying through it.
            nextState = kFlying;
            return;
        }
        HitTower(other);
    }
    else if (Contains(other->name, ObjectNames::kCity))
    {
        const auto* cityStats = ComponentOf<Stats>(other);
        if (cityStats != nullptr && cityStats->dead)
        {
            nextState = kFlying;
            return;
        }
        // FireCannons runs first. Both calls test reloading, and only DamageCity sets it, so the
        // gun fires once for each hit that lands.
        FireCannons(other);
        DamageCity(other);
    }
}

void Korvane::HitTower(GameObject* tower)
{
    const auto* stats = Own<Stats>();
    // While reloading, neither the shot nor the damage happens.
    if (stats == nullptr || stats->reloading)
    {
        return;
    }
    // The gun fires even when the tower lacks its behaviour or Stats, or this airship is dead;
    // only the damage below needs them.
    FireCannons(tower);
    auto* towerBehavior = ComponentOf<Tower>(tower);
    auto* towerStats = ComponentOf<Stats>(tower);
    if (stats->dead || towerBehavior == nullptr || towerStats == nullptr)
    {
        return;
    }
    // A tower at 0 or below is finished only by the next hit. The hit that takes it to 0 leaves it
    // standing, and the one after marks it dead and queues its explosion and bounty.
    if (towerStats->health <= 0)
    {
        towerBehavior->explodePending = true;
        towerStats->dead = true;
        towerBehavior->nextState = Tower::kDestroyed;
    }
    else
    {
        // Example: health 30 and AttackDamage 12 give 18; the trunc of an int difference changes
        // nothing.
        towerStats->health = static_cast<int>(std::trunc(static_cast<float>(towerStats->health - stats->AttackDamage)));
        if (towerBehavior->kind == Tower::kWood || towerBehavior->kind == Tower::kStone)
        {
            // Indexed by kind, so the table is read only for the two kinds that have cues.
            PlayCue(tower, SoundEvents::kTowerHitByAirship[towerBehavior->kind]);
        }
        towerBehavior->nextState = Tower::kIdle;
    }
    // Both outcomes end in reloading and the attacking state, which the next update turns into
    // flying or halted by the line.
    Reloaded();
    nextState = kAttacking;
}

void Korvane::FireCannons(GameObject* other)
{
    const auto* stats = Own<Stats>();
    // Here a missing Stats does not block firing, unlike in HitTower and DamageCity.
    if (owner == nullptr || (stats != nullptr && stats->reloading))
    {
        return;
    }
    GameObject* gun = FirstChild(owner, kGuns);
    auto* cannon = ComponentOf<Cannon>(gun);
    const auto* target = ComponentOf<Transform>(other);
    if (cannon != nullptr && target != nullptr)
    {
        cannon->AimAt(*target);
    }
    // The firing animation starts whether or not the aim could be set.
    SetAnimationPlaying(gun, true);
}

void Korvane::DamageCity(GameObject* city)
{
    const auto* stats = Own<Stats>();
    auto* cityBehavior = ComponentOf<City>(city);
    auto* cityStats = ComponentOf<Stats>(city);
    if (stats == nullptr || stats->reloading || stats->dead || cityBehavior == nullptr || cityStats == nullptr)
    {
        return;
    }
    // Set before the checks below, so a killing hit also marks the city damaged.
    cityStats->damaged = true;
    cityStats->health = static_cast<int>(std::trunc(static_cast<float>(cityStats->health - stats->AttackDamage)));
    // Example: MaxHealth 100 and health 50 after the hit show the damaged row. A fall to 0 shows
    // that row and then the fallen row in the same call. With MaxHealth 101 the threshold is also
    // 50, by integer division.
    if (cityStats->health <= cityStats->MaxHealth / 2)
    {
        ShowRow(city, City::kDamagedRow);
    }
    if (cityStats->health <= 0)
    {
        ShowRow(city, City::kFallenRow);
        cityStats->dead = true;
        cityBehavior->nextState = City::kFallen;
        // Only the hit that takes health to 0 or below reaches this; later collisions with a dead
        // city return in OnCollision.
        cityBehavior->winPending = 1;
    }
    else if (cityBehavior->currentState != City::kFallen)
    {
        cityBehavior->nextState = City::kStanding;
        PlayCue(city, SoundEvents::kCityHit);
    }
    Reloaded();
}

void Korvane::Reloaded()
{
    if (auto* stats = Own<Stats>())
    {
        stats->reloading = true;
    }
    // Types outside the airship types get no fire sound; the test guards the index into the sound
    // table.
    if (Airships::IsType(type))
    {
        PostEventOn(owner, SoundEvents::kAirshipFire[type]);
    }
}

void Korvane::TakeDamage(float amount)
{
    auto* stats = Own<Stats>();
    if (stats == nullptr || stats->dead)
    {
        return;
    }
    // Tested before the damage. Example: a hit taking health from 5 to 0 leaves the airship alive,
    // and the next hit sees 0 <= 0.5 and kills it with no further damage and no hit cue.
    if (static_cast<float>(stats->health) <= kDeathHealth)
    {
        stats->dead = true;
        dying = true;
        nextState = kDying;
        return;
    }
    PlayCue(owner, SoundEvents::kAirshipHit);
    // Example: health 5 and amount 2.7 give trunc(2.3) = 2; the fraction of the damage is dropped.
    stats->health = static_cast<int>(std::trunc(static_cast<float>(stats->health) - amount));
    // Before its first flight step the launch's flying state is still pending: halting now would
    // cancel the launch for good.
    if (launched)
    {
        nextState = kHalted;
    }
}

void Korvane::Die()
{
    // The hull is stopped and hidden on every dying update, not only the first.
    Stop();
    SetAlpha(owner, 0.0f);
    // True only on the first death step after the killing hit, so the cue, timer, explosion and
    // row change happen once.
    if (dying)
    {
        PlayCue(owner, SoundEvents::kAirshipDeath);
        deathTimer = CreateTimer(kDeathSeconds);
        RestartAnimation(owner->FindChild(kExplosion));
        ShowNextRow(owner);
        SetAnimationPlaying(FirstChild(owner, kWings), false);
        StopEmitting(FirstChild(owner, kSmokes));
    }
    else if (deathTimer != nullptr && deathTimer->done)
    {
        if (Scene* playField = SceneManager::Find(SceneManager::kPlayField))
        {
            StashObject(*playField, owner);
        }
    }
    // Unlike the one-time steps above, the wreck event is posted on every dying update.
    if (Airships::IsType(type))
    {
        PostEventOn(owner, SoundEvents::kAirshipWreck[type]);
    }
    // Cleared last, so the one-time branch runs on a single update.
    dying = false;
}
