// Anchor so the library is never empty.
namespace ydoc { int ydoc_anchor = 0; }
