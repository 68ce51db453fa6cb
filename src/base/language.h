// The languages a show may name for its words: the two-letter code a show
// file writes and the three-letter codes video containers tag a track with.
#pragma once
#include <cstring>

struct Language {
    const char *code;          // two letters, as a show file writes it: "en"
    const char *bibliographic; // three letters, as Matroska and WebM tag a track: "ger"
    const char *terminology;   // three letters, as MP4 tags a track: "deu"
};

inline constexpr Language languages[] = {
    {"af", "afr", "afr"}, {"ar", "ara", "ara"}, {"az", "aze", "aze"}, {"be", "bel", "bel"},
    {"bg", "bul", "bul"}, {"bn", "ben", "ben"}, {"br", "bre", "bre"}, {"bs", "bos", "bos"},
    {"ca", "cat", "cat"}, {"co", "cos", "cos"}, {"cs", "cze", "ces"}, {"cy", "wel", "cym"},
    {"da", "dan", "dan"}, {"de", "ger", "deu"}, {"el", "gre", "ell"}, {"en", "eng", "eng"},
    {"eo", "epo", "epo"}, {"es", "spa", "spa"}, {"et", "est", "est"}, {"eu", "baq", "eus"},
    {"fa", "per", "fas"}, {"fi", "fin", "fin"}, {"fo", "fao", "fao"}, {"fr", "fre", "fra"},
    {"fy", "fry", "fry"}, {"ga", "gle", "gle"}, {"gd", "gla", "gla"}, {"gl", "glg", "glg"},
    {"he", "heb", "heb"}, {"hi", "hin", "hin"}, {"hr", "hrv", "hrv"}, {"hu", "hun", "hun"},
    {"hy", "arm", "hye"}, {"id", "ind", "ind"}, {"is", "ice", "isl"}, {"it", "ita", "ita"},
    {"ja", "jpn", "jpn"}, {"ka", "geo", "kat"}, {"kk", "kaz", "kaz"}, {"ko", "kor", "kor"},
    {"la", "lat", "lat"}, {"lb", "ltz", "ltz"}, {"lt", "lit", "lit"}, {"lv", "lav", "lav"},
    {"mk", "mac", "mkd"}, {"ms", "may", "msa"}, {"mt", "mlt", "mlt"}, {"nb", "nob", "nob"},
    {"nl", "dut", "nld"}, {"nn", "nno", "nno"}, {"no", "nor", "nor"}, {"oc", "oci", "oci"},
    {"pl", "pol", "pol"}, {"pt", "por", "por"}, {"ro", "rum", "ron"}, {"ru", "rus", "rus"},
    {"se", "sme", "sme"}, {"sk", "slo", "slk"}, {"sl", "slv", "slv"}, {"sq", "alb", "sqi"},
    {"sr", "srp", "srp"}, {"sv", "swe", "swe"}, {"sw", "swa", "swa"}, {"ta", "tam", "tam"},
    {"th", "tha", "tha"}, {"tl", "tgl", "tgl"}, {"tr", "tur", "tur"}, {"uk", "ukr", "ukr"},
    {"ur", "urd", "urd"}, {"vi", "vie", "vie"}, {"yi", "yid", "yid"}, {"zh", "chi", "zho"},
};

// Without a 'language' line a show is in English.
inline constexpr const char *DEFAULT_LANGUAGE = "en";

// The language of a two-letter code (lower case), or none.
inline const Language *find_language(const char *code) {
    for (const Language &l : languages)
        if (strcmp(l.code, code) == 0) return &l;
    return nullptr;
}
