// Anchor so the platform library is never empty.
namespace platform { int platform_anchor = 0; }
