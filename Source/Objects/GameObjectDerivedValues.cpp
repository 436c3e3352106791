// GameObject::RefreshDerivedValues: the values an update derives from an object's own fields,
// brought up to date without an update.
//
// What each component's work sets that is derived rather than advanced by time, and who reads it:
// - Transform: the world matrix (and its dirty flag), built on demand by GetMatrix; read by the
//   draw pass and by the matrices of anything drawn on the object.
// - Collider: the circle's radius or the box's corners in window pixels, set by its Update; read
//   by the scene's collision pass and the buttons' mouse test.
// - Sprite: a child's alpha, taken from its parent after the parent's Sprite in each update; read
//   by the draw pass.
// Not here: Physics' last translation (read by nothing but Physics), Animation and Emitter (they
// advance with time: a zero-length update would step a frame or spawn), Audio (a query of the
// sound engine) and the behaviours (their Init prepares what they show from the start).
#include "Objects/GameObject.h"

#include "Objects/Collider.h"
#include "Objects/Transform.h"

void GameObject::RefreshDerivedValues()
{
    if (auto* transform = GetComponent<Transform>())
    {
        transform->GetMatrix();
    }
    TakeParentAlpha();
    if (auto* collider = GetComponent<Collider>())
    {
        // A collider's update depends on its object's transform and the window size only.
        collider->Update(0.0f);
    }
    for (GameObject* child : children)
    {
        child->RefreshDerivedValues();
    }
}
