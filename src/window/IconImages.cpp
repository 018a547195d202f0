/*
 * Builds the button states from one image by changing its overlay colour; the image cache lets
 * buttons with the same embedded data share one decoded picture.
 */
#include "window/IconImages.h"

namespace oq
{

void setIconButtonImages (juce::ImageButton& button, const unsigned char* pngData, int pngSize, const IconColours& colours)
{
    const auto image = juce::ImageCache::getFromMemory (pngData, pngSize);
    button.setImages (false, true, true,
                      image, 1.0f, colours.normal,
                      image, 1.0f, colours.over,
                      image, 1.0f, colours.down,
                      0.0f);
}

} // namespace oq
