#include "platform/gl_api.h"

#include <cstring>

GLApi gl;

const char* GLApi_Load(void* (*getProc)(const char* name))
{
    GLApi loaded{};
#define GLAPI_LOAD(type, name) \
    loaded.name = reinterpret_cast<type>(getProc("gl" #name)); \
    if (!loaded.name) return "gl" #name;
    GLAPI_FUNCTIONS(GLAPI_LOAD)
#undef GLAPI_LOAD
    GLint count = 0;
    loaded.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(loaded.GetStringi(GL_EXTENSIONS, i));
        if (ext && (!std::strcmp(ext, "GL_EXT_texture_filter_anisotropic") ||
                    !std::strcmp(ext, "GL_ARB_texture_filter_anisotropic")))
            loaded.anisotropic = true;
    }
    gl = loaded;
    return nullptr;
}
