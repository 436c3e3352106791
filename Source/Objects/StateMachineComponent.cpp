/*
 * Advances the one-frame-lag state machine on each update and copies base behaviour fields from
 * another behaviour.
 */
#include "Objects/StateMachineComponent.h"

void StateMachineComponent::Update(float dt)
{
    static_cast<void>(dt);
    // Whatever nextState was written last frame takes effect only now; dt is not used.
    currentState = nextState;
}

void StateMachineComponent::CopyFrom(const StateMachineComponent& source)
{
    type = source.type;
    owner = source.owner;
    name = source.name;
    currentState = source.currentState;
    nextState = source.nextState;
}
