// The Zenith videos carousel on the hero's right: up to three poster slides that push each
// other sideways, arrows and thumbnails from two videos, and the automatic advance.
//
// Index:
//   VideoAreaRect, VideoThumbRect, VideoArrowRect   geometry (page coordinates)
//   DrawVideosCard, DrawVideoSlide, DrawVideoCard, DrawPlayGlyph
//   SelectVideoSlide, PreviousVideo, NextVideo, SelectVideo, OpenSelectedVideo
//   VideoCarouselAnimationRect                      the animation step's rectangle and advance
#pragma once

#include <QRectF>
#include <cstdint>

#include "window/content/json.h"
#include "window/toolkit/action.h"

class QPainter;

namespace lodestar {

// The 400 x 225 video area of the hero's layout rectangle.
QRectF VideoAreaRect(const QRectF& layout);
// Thumbnail i of VideoCount(), centred under the video area.
QRectF VideoThumbRect(const QRectF& layout, std::uint64_t index);
// The previous (false) or next (true) arrow.
QRectF VideoArrowRect(const QRectF& layout, bool next);

void DrawVideosCard(QPainter& g, const QRectF& layout);
// The posters DrawVideosCard(g, layout) is about to render, decoded and scaled side by side.
void PrepareVideoPictures(const QPainter& g, const QRectF& layout);
void DrawVideoSlide(QPainter& g, std::uint64_t index, const QRectF& rect);
void DrawVideoCard(QPainter& g, const Json& video, const QRectF& rect);
void DrawPlayGlyph(QPainter& g, const QRectF& rect);

// Makes video i (modulo the count) current, starting a transition when it changes.
void SelectVideoSlide(std::uint64_t index);
Action PreviousVideo();
Action NextVideo();
ClickHandler SelectVideo(std::uint64_t index);
// The current video's address in the browser when it is on the site; else None.
Action OpenSelectedVideo();

// The videos card while a change is under 520 ms old (window coordinates), else empty; also
// advances the carousel after 8 s.
QRectF VideoCarouselAnimationRect();

}  // namespace lodestar
