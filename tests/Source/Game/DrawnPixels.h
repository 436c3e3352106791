// What one object puts on the screen, judged two ways:
// - FrameShowsTexels: at the level of the drawn object, whether its sprite's current frame holds
//   a texel that is not wholly transparent (read from the sheet's PNG, as its texture was made)
//   and its sprite is not wholly transparent itself;
// - DrawnPixels: in the picture itself, the pixels of the window that one object's sprite puts
//   there: the frame is drawn as it stands and again with that sprite made transparent (nothing is
//   updated in between), and the pixels that differ are that sprite's, placed in world units.
//
// Threading: main thread, with the window's context current. Ownership: borrows the objects; a
// sprite made transparent for a picture gets its alpha back before the call returns.
#pragma once

#include "Engine/AssetsFolder.h"
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/PngImage.h"
#include "Engine/SpriteSource.h"
#include "Objects/GameObject.h"
#include "Objects/Sprite.h"

#include <glad/gl.h>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kp::test
{
// Whether `object`'s sprite shows anything now: a sprite on a mesh and a sheet, with an alpha above
// 0, whose current frame holds a texel with an alpha above 0. A frame past the sheet's last samples
// outside the image, and counts as showing something.
inline bool FrameShowsTexels(const GameObject& object)
{
    const auto* sprite = object.GetComponent<Sprite>();
    if (sprite == nullptr || sprite->mesh == nullptr || sprite->spriteSource == nullptr || sprite->alpha <= 0.0f)
    {
        return false;
    }
    const SpriteSource& sheet = *sprite->spriteSource;
    static std::map<std::string, TEResources::PngImage> images;
    auto found = images.find(sheet.path);
    if (found == images.end())
    {
        TEResources::PngImage read =
            TEResources::PngImage::Read(sheet.path, 1 << 14, TEResources::kAssetsFolder);
        found = images.emplace(sheet.path, std::move(read)).first;
    }
    const TEResources::PngImage& image = found->second;
    const int columns = std::max(sheet.numCols, 1);
    const int rows = std::max(sheet.numRows, 1);
    const int frame = sprite->frameIndex;
    if (image.Texels() == nullptr || frame < 0 || frame >= columns * rows)
    {
        return true;
    }
    const int width = image.Width() / columns;
    const int height = image.Height() / rows;
    const int left = (frame % columns) * width;
    const int top = (frame / columns) * height;
    for (int y = top; y < top + height; ++y)
    {
        for (int x = left; x < left + width; ++x)
        {
            if (image.Texels()[(static_cast<size_t>(y) * image.Width() + x) * 4 + 3] != 0)
            {
                return true;
            }
        }
    }
    return false;
}

// The pixels one sprite puts on the picture: how many, and their bounding box in world units.
struct SpritePixels
{
    int count = 0;
    glm::vec2 low{0.0f};  // the box's lower left corner
    glm::vec2 high{0.0f}; // its upper right corner
    glm::vec2 Centre() const { return (low + high) * 0.5f; }
};

class DrawnPixels
{
public:
    // The picture of the shown scenes as the window draws it now.
    DrawnPixels(int width, int height) : m_width(width), m_height(height), m_shown(Read()) {}

    // What `object`'s own sprite (not its children's) puts on that picture.
    SpritePixels Of(GameObject& object) const
    {
        auto* sprite = object.GetComponent<Sprite>();
        if (sprite == nullptr)
        {
            return {};
        }
        const float alpha = sprite->alpha;
        sprite->alpha = 0.0f;
        const std::vector<unsigned char> hidden = Read();
        sprite->alpha = alpha;
        int left = m_width;
        int right = -1;
        int bottom = m_height;
        int top = -1;
        SpritePixels pixels;
        for (int y = 0; y < m_height; ++y)
        {
            for (int x = 0; x < m_width; ++x)
            {
                const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
                if (!std::equal(hidden.begin() + at, hidden.begin() + at + 3, m_shown.begin() + at))
                {
                    ++pixels.count;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, y);
                    top = std::max(top, y);
                }
            }
        }
        if (pixels.count > 0)
        {
            pixels.low = World(left, bottom);
            pixels.high = World(right + 1, top + 1);
        }
        return pixels;
    }
    // The world units one pixel of the picture spans (the larger of its two sides).
    float PixelSize() const
    {
        return std::max(static_cast<float>(Camera::kReferenceWidth) / m_width,
                        static_cast<float>(Camera::kReferenceHeight) / m_height);
    }

private:
    // Rows bottom to top, as OpenGL reads them.
    std::vector<unsigned char> Read() const
    {
        RenderFrame();
        glFinish();
        std::vector<unsigned char> pixels(static_cast<size_t>(m_width) * m_height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The world point at the corner (x, y) of the window's pixels (y counted from the bottom): the
    // reference screen, its origin at the centre, is scaled to the window.
    glm::vec2 World(int x, int y) const
    {
        return {(static_cast<float>(x) - m_width / 2.0f) * Camera::kReferenceWidth / m_width,
                (static_cast<float>(y) - m_height / 2.0f) * Camera::kReferenceHeight / m_height};
    }

    int m_width;
    int m_height;
    std::vector<unsigned char> m_shown;
};
} // namespace kp::test
