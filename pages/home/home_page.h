// The Home page: the site-like left column (sidebar, play sprite, site links, guide box, the
// region card with its leader carousel) and the right column (banner slideshow, play panel,
// settings and add-ons panels).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace lodestar {

struct LauncherViewState;

// The hover key of the region card; the leader carousel holds still while it is hovered.
inline constexpr const char* kLeaderCardHoverKey = "ward";

// Paints the Home page and registers its regions and widgets; returns the content height.
float PaintHomePage(QPainter& g, const LauncherViewState& view);

// The icons of the pack a Home paint draws (those missing from the pack included).
std::vector<std::string> HomePageIcons();
// "site_a1_nanos", then "site_a1_slide2" and "site_a1_slide3" where the icon pack has them.
std::vector<std::string> HomeBannerSlides();
// The banner's live value: the index + 1000 when still, else the cross-fade's step of 120.
std::int64_t BannerLiveValue();
// The banner widget's painter over B: the slideshow cross-fade and the hover tint.
void DrawBannerSlideshow(QPainter& g, const QRectF& B, float hover);
// The cached picture of slide (index modulo the slide count) stretched over B.
const QImage* GetBannerImage(const std::vector<std::string>& slides, QPainter& g, const QRectF& B,
                             std::uint64_t index);
// A site link's hover: its hover art (else its icon brightened) and a white "+".
void DrawHoverPlusOverlay(QPainter& g, const QRectF& R, const std::string& hoverArt,
                          const std::string& iconName, float hover);
// The region card "Ward Seven today" with the Players document's totals, in K.
void DrawRegionToday(QPainter& g, const QRectF& K);
// The region card's "Updated ..." line of the Players document's "generated" time.
QString RegionUpdatedLine();

}  // namespace lodestar
