/*
 * Converts an I420 picture to RGBA, blurs that RGBA copy, and returns both in one VideoFrame.
 */
#include "video/frame_to_images.hpp"

#include "images/blur_background.hpp"
#include "video/i420_to_rgba.hpp"

namespace vantori {

VideoFrame frame_to_images(const I420Picture& picture) {
  VideoFrame frame;
  frame.picture = i420_to_rgba(picture);
  frame.blurred = blur_background(frame.picture);
  return frame;
}

}  // namespace vantori
