// A stand-in for the OpenGL functions the game's asset readers call (meshes and textures made as
// objects and sprite sources are read), for fuzz entries that run without a context: each of glad's
// function pointers the readers use is set to a function of the same type that does what a driver
// does with the caller's bytes but nothing else. Names handed out are new numbers; the bytes a
// buffer or an image upload would read are read whole, so AddressSanitizer sees an upload that runs
// past its source. Every other GL function stays unset (null): a reader that calls one crashes,
// which is a finding (the stand-in must then grow).
//
// Threading: one thread. Ownership: none.
#pragma once

#include <glad/gl.h>

#include <cstddef>
#include <cstdint>

namespace kp::fuzz
{
namespace gl_stand_in
{
inline GLuint g_lastName = 0;
inline volatile std::uint8_t g_sink = 0;

// Reads `bytes` bytes of `data` as a driver uploading them would.
inline void ReadAll(const void* data, std::size_t bytes)
{
    if (data == nullptr)
        return;
    const auto* byte = static_cast<const std::uint8_t*>(data);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum = static_cast<std::uint8_t>(sum + byte[i]);
    g_sink = sum;
}

template <typename Proc>
struct NoOp;
template <typename... Args>
struct NoOp<void (*)(Args...)>
{
    static void Call(Args...) {}
};

inline void GenNames(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = ++g_lastName;
}

inline void GetIntegerv(GLenum name, GLint* data)
{
    constexpr GLint kMaxTextureSide = 16384;
    *data = name == GL_MAX_TEXTURE_SIZE ? kMaxTextureSide : 0;
}

inline void BufferData(GLenum, GLsizeiptr size, const void* data, GLenum)
{
    ReadAll(data, size > 0 ? static_cast<std::size_t>(size) : 0);
}

// Unsigned bytes, 3 or 4 of them a texel, each row padded to the default unpack alignment of 4.
inline void TexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum,
                       const void* pixels)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t texel = format == GL_RGB ? 3 : 4;
    const std::size_t row = (static_cast<std::size_t>(width) * texel + 3) / 4 * 4;
    const std::size_t last = static_cast<std::size_t>(width) * texel;
    ReadAll(pixels, row * static_cast<std::size_t>(height - 1) + last);
}
} // namespace gl_stand_in

// Sets the stand-in's functions; the game's readers may then make meshes and textures.
inline void UseGlStandIn()
{
    using namespace gl_stand_in;
    glad_glGenBuffers = &GenNames;
    glad_glGenTextures = &GenNames;
    glad_glGenVertexArrays = &GenNames;
    glad_glGetIntegerv = &GetIntegerv;
    glad_glBufferData = &BufferData;
    glad_glTexImage2D = &TexImage2D;
    glad_glBindBuffer = &NoOp<PFNGLBINDBUFFERPROC>::Call;
    glad_glBindTexture = &NoOp<PFNGLBINDTEXTUREPROC>::Call;
    glad_glBindVertexArray = &NoOp<PFNGLBINDVERTEXARRAYPROC>::Call;
    glad_glDeleteBuffers = &NoOp<PFNGLDELETEBUFFERSPROC>::Call;
    glad_glDeleteTextures = &NoOp<PFNGLDELETETEXTURESPROC>::Call;
    glad_glDeleteVertexArrays = &NoOp<PFNGLDELETEVERTEXARRAYSPROC>::Call;
    glad_glEnableVertexAttribArray = &NoOp<PFNGLENABLEVERTEXATTRIBARRAYPROC>::Call;
    glad_glTexParameteri = &NoOp<PFNGLTEXPARAMETERIPROC>::Call;
    glad_glVertexAttribPointer = &NoOp<PFNGLVERTEXATTRIBPOINTERPROC>::Call;
}
} // namespace kp::fuzz
