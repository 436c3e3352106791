/*
 * Runs an object's lifetime and its walk over each frame. The destructor frees the components,
 * then the children. A copy clones or rebuilds each component, initialises them all, then copies
 * the children under the new object. Update and Draw visit the slots in order before the children.
 * AddComponent is the single entry to a slot, so ownership and the owner link are set in one
 * place.
 */
#include "Objects/GameObject.h"

#include "Objects/Sprite.h"
#include "Objects/Transform.h"

GameObject::~GameObject()
{
    for (Component*& component : components)
    {
        delete component;
        // Cleared after the delete, so for the rest of the destruction no slot holds a freed
        // pointer.
        component = nullptr;
    }
    for (GameObject* child : children)
    {
        delete child;
    }
    children.clear();
}

void GameObject::CopyConstruct(const GameObject& source)
{
    CopyConstructUnder(source, source.parent);
}

void GameObject::CopyConstructUnder(const GameObject& source, GameObject* newParent)
{
    name = source.name;
    parent = newParent;
    // Read from the source, so a child that has an Emitter keeps its full cloned Transform,
    // rotation included.
    const bool hasEmitter = source.GetComponent(ComponentType::Emitter) != nullptr;
    for (int slot = 0; slot < kComponentSlotCount; ++slot)
    {
        const Component* original = source.components[static_cast<size_t>(slot)];
        if (original == nullptr)
        {
            continue;
        }
        Component* copy = nullptr;
        const auto* transform = dynamic_cast<const Transform*>(original);
        // The reset applies only when the source has a parent; a top-level copy clones its
        // Transform unchanged.
        if (source.parent != nullptr && transform != nullptr && !hasEmitter)
        {
            // Copied children start unrotated: only translation and scale carry over.
            auto* fresh = new Transform();
            fresh->translation = transform->translation;
            fresh->scale = transform->scale;
            copy = fresh;
        }
        else
        {
            copy = original->Clone();
        }
        AddComponent(copy);
    }
    // Init runs only after every slot is filled, so an Init that looks up a sibling component
    // finds its copy.
    for (Component* component : components)
    {
        if (component != nullptr)
        {
            component->Init();
        }
    }
    for (const GameObject* child : source.children)
    {
        auto* childCopy = new GameObject();
        childCopy->CopyConstructUnder(*child, this);
        children.push_back(childCopy);
    }
    // A copy of an object already marked for deletion is marked too.
    destroyed = source.destroyed;
}

void GameObject::AddComponent(Component* component)
{
    if (component == nullptr)
    {
        return;
    }
    const int slot = SlotOf(component->type);
    if (slot < 0 || slot >= kComponentSlotCount)
    {
        return;
    }
    Component*& held = components[static_cast<size_t>(slot)];
    // Adding the component that already fills the slot keeps it; deleting it here would leave the
    // slot pointing at freed memory.
    if (held != component)
    {
        delete held;
    }
    component->owner = this;
    held = component;
}

void GameObject::Update(float dt)
{
    for (int slot = 0; slot < kComponentSlotCount; ++slot)
    {
        if (Component* component = components[static_cast<size_t>(slot)])
        {
            component->Update(dt);
            // Syncing right after the Sprite means the components in later slots see this frame's
            // inherited alpha.
            if (slot == SlotOf(ComponentType::Sprite))
            {
                TakeParentAlpha();
            }
        }
    }
    // By index: a child's update may append to the list.
    for (size_t index = 0; index < children.size(); ++index)
    {
        children[index]->Update(dt);
    }
}

void GameObject::Draw()
{
    for (Component* component : components)
    {
        if (component != nullptr)
        {
            component->Draw();
        }
    }
    // By index, as in Update.
    for (size_t index = 0; index < children.size(); ++index)
    {
        children[index]->Draw();
    }
}

void GameObject::TakeParentAlpha()
{
    if (parent == nullptr || name == kOwnAlphaObjectName)
    {
        return;
    }
    auto* own = GetComponent<Sprite>();
    const auto* parentSprite = parent->GetComponent<Sprite>();
    // If either object lacks a Sprite, the child's alpha is left as it was.
    if (own != nullptr && parentSprite != nullptr)
    {
        own->alpha = parentSprite->alpha;
    }
}

GameObject* GameObject::FindChild(const std::string& childName) const
{
    for (GameObject* child : children)
    {
        // With duplicate names, only the first in list order is returned.
        if (child->name == childName)
        {
            return child;
        }
    }
    return nullptr;
}

GameObject* GameObject::FindChildContaining(const std::string& text) const
{
    for (GameObject* child : children)
    {
        if (child->name.find(text) != std::string::npos)
        {
            return child;
        }
    }
    return nullptr;
}
