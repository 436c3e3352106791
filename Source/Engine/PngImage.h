// The game's images: PNG files decoded into 8-bit RGBA texels, top row first, for textures.
//
// The art is PNG, so the decoder is built for PNG alone (StbImage.cpp): a file of another format,
// whatever its name, is refused rather than handed to a decoder the game never needs. An image's
// size is read from its header and checked against the limits before a single texel is decoded,
// so a small file cannot claim a gigabyte: each side at most what a texture of the running GL holds
// (the caller passes GL_MAX_TEXTURE_SIZE), and at most kMaxImageTexels texels in all. The chunks
// are walked too, so that none claims more bytes than the file holds before the decoder sees it.
//
// A file is read with a bound (BoundedFile.h) and only from the folder its caller names: a path
// that leads out of that folder (AssetsFolder.h), to something that is not a regular file (a
// device, a pipe, a folder) or to a file larger than kMaxImageFileBytes is a broken game file, and
// the program stops naming it (GameFileRefused of Json.h), as it does for a malformed JSON asset.
// An image that is missing or does not decode is only refused: the caller carries on.
//
// Threading: the main thread (stb_image keeps the reason of its last failure in one global).
// Ownership: a PngImage owns its texels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace TEResources
{
// The most texels an image may have: a 4096 x 4096 sheet, 64 MiB of RGBA. The game's largest
// sheet has fewer than 2 million.
constexpr std::int64_t kMaxImageTexels = std::int64_t{4096} * 4096;

// The largest image file read: the largest image held without compression (kMaxImageTexels RGBA
// texels, 64 MiB, plus a filter byte a row and the framing of chunks and blocks) with room to spare.
// The game's largest image file is under 150 KiB.
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{72} << 20;

class PngImage
{
public:
    // RGBA, 4 bytes a texel, rows top to bottom, tightly packed; null when the image was refused.
    const unsigned char* Texels() const { return m_texels.get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // What is wrong with the file, to follow its name in a message ("cannot be opened: No such
    // file or directory", "is not a PNG image", ...); empty when the image was decoded.
    const std::string& Error() const { return m_error; }

    // Decodes the PNG held in `size` bytes. Each side must be at most `maxSide` texels.
    static PngImage Decode(const unsigned char* bytes, std::size_t size, int maxSide);
    // Reads and decodes the PNG file at `path`, which must lie inside `folder` (the game passes
    // kAssetsFolder) and be a regular file of at most kMaxImageFileBytes bytes, or the program
    // stops naming it.
    static PngImage Read(const std::string& path, int maxSide, const std::string& folder);

private:
    struct FreeTexels
    {
        void operator()(unsigned char* texels) const;
    };
    static PngImage Refused(std::string error);

    std::unique_ptr<unsigned char, FreeTexels> m_texels;
    int m_width = 0;
    int m_height = 0;
    std::string m_error;
};
} // namespace TEResources
