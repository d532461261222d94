// Fonts from font files: the face read through FreeType and the glyph cache.
#include "draw/font_cache.h"

FontGlyphCache::~FontGlyphCache() = default;

void FontGlyphCache::Rebuild() {}

void FontGlyphCacheFree::operator()(FontGlyphCache* cache) const
{
    delete cache;
}
