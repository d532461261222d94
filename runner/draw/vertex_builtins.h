// The vertex-format and vertex-buffer built-ins: formats built element by
// element, buffers filled by checked writers (every call validated) or fast
// ones (release mode: no validation), submitted, frozen, and made from
// script buffers.
#pragma once

// Registers the format built-ins (after the shader built-ins).
void VertexFormatFunctions_Register();
// Registers the buffer built-ins with their checked writers (after the
// buffer built-ins) and gives the buffers their view of vertex buffers.
void VertexBufferFunctions_Register();
// Binds the writers, vertex_submit and vertex_freeze to the checked routines
// (true) or to the fast ones (false).
void VertexFunctions_SelectWriters(bool checked);
