#include "Objects/Transform.h"

#include "Objects/GameObject.h"
#include "Objects/ObjectFileJson.h"

#include <cmath>

Component* Transform::Clone() const
{
    return new Transform(*this);
}

void Transform::Read(const std::string& fileText)
{
    const rapidjson::Document document = trindle::ParseObjectFile(fileText);
    const rapidjson::Value& member = trindle::JsonObject(trindle::ObjectFileRoot(document), "Transform");
    if (trindle::FindJsonMember(member, "translation") != nullptr)
    {
        translation = trindle::JsonVec3(member, "translation");
    }
    if (trindle::FindJsonMember(member, "rotation") != nullptr)
    {
        rotation = trindle::JsonFloat(member, "rotation");
    }
    if (trindle::FindJsonMember(member, "scale") != nullptr)
    {
        scale = trindle::JsonVec3(member, "scale");
    }
    dirty = true;
}

Transform* Transform::ParentTransform() const
{
    if (owner == nullptr || owner->parent == nullptr)
    {
        return nullptr;
    }
    return owner->parent->GetComponent<Transform>();
}

const glm::mat4& Transform::GetMatrix()
{
    // Where the object is placed: a child by its parent chain, so a child is rebuilt whenever the
    // chain has moved, without every mover having to mark each of its children.
    const glm::vec3 placed = PlacedTranslation();
    if (!dirty && glm::vec3(world[3]) == placed)
    {
        return world;
    }
    const float angle = rotation * kRadiansPerDegree;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    world[0] = glm::vec4(scale.x * c, scale.x * s, 0.0f, 0.0f);
    world[1] = glm::vec4(-scale.y * s, scale.y * c, 0.0f, 0.0f);
    world[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    world[3] = glm::vec4(placed, 1.0f);
    dirty = false;
    return world;
}

glm::vec3 Transform::PlacedTranslation() const
{
    if (owner == nullptr || owner->parent == nullptr)
    {
        // Without a parent the z of the translation is not used.
        return glm::vec3(translation.x, translation.y, 0.0f);
    }
    return GetWorldTranslation();
}

glm::vec3 Transform::GetWorldTranslation() const
{
    const Transform* parentTransform = ParentTransform();
    return parentTransform != nullptr ? translation + parentTransform->GetWorldTranslation() : translation;
}
