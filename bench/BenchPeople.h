// Made-up people for the contact benchmarks, and the percentile they report.
#pragma once

#include <QString>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

namespace bench {

// Plain ASCII, as firstName() and lastName() read these tables as Latin-1.
inline const char* const kFirst[] = {
    "Anna", "Bernd", "Carla", "Dora", "Emil", "Frida", "Georg", "Hanna", "Ivo", "Jana", "Karl", "Lena", "Max", "Nina",
    "Otto", "Paula", "Quirin", "Rosa", "Stefan", "Tina", "Ulf", "Vera", "Walter", "Xenia", "Yusuf", "Zoe", "Alexander",
    "Barbara", "Christian", "Daniela", "Elias", "Fabian", "Greta", "Heinz", "Ingrid", "Jonas", "Katrin", "Lukas",
    "Marie", "Niklas", "Olga", "Peter", "Ruth", "Sophie", "Thomas", "Ute", "Viktor", "Wilma", "Mehmet", "Ayse",
    "Giulia", "Pierre", "Jan", "Eva", "Tobias", "Sabine", "Andreas", "Monika", "Michael", "Claudia"};
// Joined with an ending from kEnd: 40 stems and 12 endings give 480 pairs.
inline const char* const kStem[] = {"Berg", "Schmid", "Mei", "Wag", "Beck", "Hoff", "Schul", "Kell", "Rich", "Neu",
                                    "Schwarz", "Zimmer", "Kraus", "Lang", "Hart", "Brau", "Wolf", "Frank", "Alt",
                                    "Sommer", "Winter", "Fuchs", "Vogel", "Stein", "Busch", "Roth", "Kuhn", "Lorenz",
                                    "Haas", "Graf", "Ott", "Brandt", "Pohl", "Engel", "Horn", "Jung", "Seid", "Dietz",
                                    "Moser", "Ernst"};
inline const char* const kEnd[] = {"er", "mann", "el", "ner", "ler", "", "s", "ke", "hardt", "inger", "au", "ow"};

inline QString firstName(std::mt19937& r)
{
    return QString::fromLatin1(kFirst[r() % std::size(kFirst)]);
}

// Draws two numbers where firstName() draws one, so for a given seed the order of calls decides
// which names come out.
inline QString lastName(std::mt19937& r)
{
    return QString::fromLatin1(kStem[r() % std::size(kStem)]) + QString::fromLatin1(kEnd[r() % std::size(kEnd)]);
}

// Picks the value at the nearest rank without interpolating; `p` is a fraction from 0 to 1. For
// 10, 20, 30, 40 and 0.5 the index is 0.5 * 3 + 0.5 = 2, which gives 30. The vector is a copy, so
// the caller's order stays.
inline double percentile(std::vector<double> v, double p)
{
    // Must come first, since size() - 1 would wrap around for an empty vector.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace bench
