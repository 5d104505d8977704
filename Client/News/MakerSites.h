#pragma once
// The maker's web sites that the news ticker knows by name: the news host and the community host,
// whose feeds "/rss.asp" (German) and "/rssEng.asp" (English) are the first-run default, and the
// community web address whose feeds show the maker's own icon.
#include <QLatin1String>

namespace MakerSites {

inline constexpr QLatin1String kNewsHost{"news.pelquin-software.example"};
inline constexpr QLatin1String kCommunityHost{"community.pelquin-software.example"};
inline constexpr QLatin1String kCommunityWebAddress{"http://community.pelquin-software.example/"};
inline constexpr QLatin1String kGermanFeedPath{"/rss.asp"};
inline constexpr QLatin1String kEnglishFeedPath{"/rssEng.asp"};
// Title of the maker's feed entry.
inline constexpr QLatin1String kFeedTitle{"Pelquin.Software"};

}  // namespace MakerSites
