// SipHash with 128-bit output: the shared rounds checked against the published reference
// vectors (SipHash-2-4), and the 1-3 parameter set the look-up uses checked against the layout
// of a table the interface's build once produced.
#include "platform/core/files/perfect_hash.hpp"
#include "platform/core/files/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using desk::files::Hash128;

// The reference vectors: key 00 01 .. 0f, message 00 01 .. (n-1) for n = 0 .. 63, output bytes
// h1 then h2, each little-endian.
constexpr std::array<const char*, 64> REFERENCE_128 = {
    "a3817f04ba25a8e66df67214c7550293", "da87c1d86b99af44347659119b22fc45",
    "8177228da4a45dc7fca38bdef60affe4", "9c70b60c5267a94e5f33b6b02985ed51",
    "f88164c12d9c8faf7d0f6e7c7bcd5579", "1368875980776f8854527a07690e9627",
    "14eeca338b208613485ea0308fd7a15e", "a1f1ebbed8dbc153c0b84aa61ff08239",
    "3b62a9ba6258f5610f83e264f31497b4", "264499060ad9baabc47f8b02bb6d71ed",
    "00110dc378146956c95447d3f3d0fbba", "0151c568386b6677a2b4dc6f81e5dc18",
    "d626b266905ef35882634df68532c125", "9869e247e9c08b10d029934fc4b952f7",
    "31fcefac66d7de9c7ec7485fe4494902", "5493e99933b0a8117e08ec0f97cfc3d9",
    "6ee2a4ca67b054bbfd3315bf85230577", "473d06e8738db89854c066c47ae47740",
    "a426e5e423bf4885294da481feaef723", "78017731cf65fab074d5208952512eb1",
    "9e25fc833f2290733e9344a5e83839eb", "568e495abe525a218a2214cd3e071d12",
    "4a29b54552d16b9a469c10528eff0aae", "c9d184ddd5a9f5e0cf8ce29a9abf691c",
    "2db479ae78bd50d8882a8a178a6132ad", "8ece5f042d5e447b5051b9eacb8d8f6f",
    "9c0b53b4b3c307e87eaee08678141f66", "abf248af69a6eae4bfd3eb2f129eeb94",
    "0664da1668574b88b935f3027358aef4", "aa4b9dc4bf337de90cd4fd3c467c6ab7",
    "ea5c7f471faf6bde2b1ad7d4686d2287", "2939b0183223fafc1723de4f52c43d35",
    "7c3956ca5eeafc3e363e9d556546eb68", "77c6077146f01c32b6b69d5f4ea9ffcf",
    "37a6986cb8847edf0925f0f1309b54de", "a705f0e69da9a8f907241a2e923c8cc8",
    "3dc47d1f29c448461e9e76ed904f6711", "0d62bf01e6fc0e1a0d3c4751c5d3692b",
    "8c03468bca7c669ee4fd5e084bbee7b5", "528a5bb93baf2c9c4473cce5d0d22bd9",
    "df6a301e95c95dad97ae0cc8c6913bd8", "801189902c857f39e73591285e70b6db",
    "e617346ac9c231bb3650ae34ccca0c5b", "27d93437efb721aa401821dcec5adf89",
    "89237d9ded9c5e78d8b1c9b166cc7342", "4a6d8091bf5e7d651189fa94a250b14c",
    "0e33f96055e7ae893ffc0e3dcf492902", "e61c432b720b19d18ec8d84bdc63151b",
    "f7e5aef549f782cf379055a608269b16", "438d030fd0b7a54fa837f2ad201a6403",
    "a590d3ee4fbf04e3247e0d27f286423f", "5fe2c1a172fe93c4b15cd37caef9f538",
    "2c97325cbd06b36eb2133dd08b3a017c", "92c814227a6bca949ff0659f002ad39e",
    "dce850110bd8328cfbd50841d6911d87", "67f14984c7da791248e32bb5922583da",
    "1938f2cf72d54ee97e94166fa91d2a36", "74481e9646ed49fe0f6224301604698e",
    "57fca5de98a9d6d8006438d0583d8a1d", "9fecde1cefdc1cbed4763674d9575359",
    "e3040c00eb28f15366ca73cbd872e740", "7697009a6a831dfecca91c5993670f7a",
    "5853542321f567a005d547a4f04759bd", "5150d1772f50834a503e069a973fbd7c",
};

// Writes h1 and then h2, each least significant byte first, as two lowercase hex digits per byte,
// giving 32 characters in all. For example, an h1 of 0x0102 begins "0201" followed by twelve
// zeros.
std::string output_hex(const Hash128& hash) {
    std::string hex;
    // Two hex digits plus the terminating null, which is why snprintf is given sizeof byte, that
    // is 3.
    char byte[3];
    for (const std::uint64_t half : {hash.h1, hash.h2})
        for (int i = 0; i < 8; ++i) {
            std::snprintf(byte, sizeof byte, "%02x",
                          static_cast<unsigned>((half >> (8 * i)) & 0xff));
            hex += byte;
        }
    return hex;
}

// This drives siphash24_128 directly, which checks the rounds it shares with the 1-3 set used by
// the look-up.
TEST(SipHash, MatchesTheReferenceVectorsOf128BitOutput) {
    // The key bytes 00 to 0f read as two little-endian words: the lowest byte of k0 is the key's
    // first byte, and the lowest byte of k1 is its ninth.
    const std::uint64_t k0 = 0x0706050403020100ULL;
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    // Starts empty, so vector 0 is checked against the hash of the empty message.
    std::string message;
    for (std::size_t n = 0; n < REFERENCE_128.size(); ++n) {
        // At step n the message holds exactly n bytes, 00 to n-1, which matches the numbering of
        // the vectors.
        EXPECT_EQ(output_hex(desk::files::siphash24_128(k0, k1, message)), REFERENCE_128[n])
            << "message of " << n << " bytes";
        // The byte is appended after the check, so the message's length always equals the index of
        // the next vector.
        message.push_back(static_cast<char>(n));
    }
}

// A table of 81 interface files as an earlier build laid it out: its hash key, its displacement
// pairs and every key at its slot. SipHash-1-3 and the slot rule must put each key back in its
// own slot, which no wrong hash does by chance.
constexpr std::uint64_t KNOWN_HASH_KEY = 0xe1b435a9f095e808ULL;
// The 17 pairs of the stored layout. A key's g hash modulo the number of pairs chooses its pair,
// as the check at the end of the test relies on.
constexpr std::array<desk::DisplacementPair, 17> KNOWN_PAIRS = {{
    {1, 0},
    {0, 8},
    {2, 47},
    {0, 40},
    {0, 70},
    {0, 22},
    {0, 9},
    {5, 43},
    {0, 16},
    {1, 26},
    {0, 26},
    {0, 1},
    {29, 26},
    {14, 26},
    {0, 1},
    {1, 16},
    {0, 0},
}};
// The keys listed in slot order, so the index of each string is the slot the look-up must return
// for it.
constexpr std::array<const char*, 81> KNOWN_KEYS_BY_SLOT = {
    "/assets/inter-greek-400-normal-q2sYcFCs.woff",
    "/assets/inter-cyrillic-ext-700-normal-BjwYoWNd.woff2",
    "/assets/inter-greek-ext-700-normal-qfdV9bQt.woff2",
    "/assets/inter-greek-600-normal-plRanbMR.woff2",
    "/assets/jetbrains-mono-latin-500-normal-BWZEU5yA.woff2",
    "/assets/inter-greek-500-normal-Xzm54t5V.woff",
    "/assets/inter-cyrillic-ext-500-normal-BmqWE9Dz.woff",
    "/assets/inter-latin-500-normal-BL9OpVg8.woff",
    "/assets/inter-vietnamese-600-normal-BuLX-rYi.woff",
    "/assets/jetbrains-mono-greek-700-normal-DEigVDxa.woff",
    "/assets/inter-vietnamese-700-normal-BZaoP0fm.woff",
    "/assets/jetbrains-mono-latin-ext-700-normal-CxPITLHs.woff",
    "/assets/inter-latin-400-normal-C38fXH4l.woff2",
    "/assets/jetbrains-mono-latin-ext-500-normal-ckzbgY84.woff",
    "/assets/inter-greek-600-normal-BZpKdvQh.woff",
    "/assets/inter-latin-ext-700-normal-Ca8adRJv.woff2",
    "/assets/inter-latin-600-normal-LgqL8muc.woff2",
    "/assets/inter-greek-700-normal-C3JjAnD8.woff2",
    "/assets/inter-greek-ext-500-normal-2j5mBUwD.woff",
    "/assets/inter-vietnamese-400-normal-Bbgyi5SW.woff",
    "/assets/inter-greek-500-normal-BIZE56-Y.woff2",
    "/assets/jetbrains-mono-cyrillic-700-normal-CEoEElIJ.woff",
    "/assets/inter-greek-ext-400-normal-DGGRlc-M.woff2",
    "/assets/inter-latin-ext-600-normal-CIVaiw4L.woff",
    "/assets/inter-greek-ext-600-normal-DRtmH8MT.woff2",
    "/assets/inter-latin-600-normal-CiBQ2DWP.woff",
    "/assets/inter-cyrillic-400-normal-HOLc17fK.woff",
    "/assets/inter-cyrillic-700-normal-DrXBdSj3.woff",
    "/assets/inter-cyrillic-500-normal-BasfLYem.woff2",
    "/assets/jetbrains-mono-latin-700-normal-D3wTyLJW.woff",
    "/assets/inter-latin-ext-700-normal-TidjK2hL.woff",
    "/assets/inter-cyrillic-ext-500-normal-B0yAr1jD.woff2",
    "/assets/inter-latin-700-normal-BLAVimhd.woff",
    "/assets/inter-greek-ext-400-normal-KugGGMne.woff",
    "/assets/inter-vietnamese-400-normal-DMkecbls.woff2",
    "/assets/jetbrains-mono-cyrillic-500-normal-DJqRU3vO.woff",
    "/assets/nuit_allume-E_WHVazy.png",
    "/assets/inter-vietnamese-500-normal-DOriooB6.woff2",
    "/assets/inter-vietnamese-500-normal-mJboJaSs.woff",
    "/assets/inter-cyrillic-600-normal-4D_pXhcN.woff",
    "/assets/jetbrains-mono-cyrillic-700-normal-BWTpRfYl.woff2",
    "/assets/wordmark-HUkd3S8q.png",
    "/assets/inter-cyrillic-ext-400-normal-DQukG94-.woff",
    "/assets/inter-cyrillic-500-normal-CxZf_p3X.woff",
    "/assets/inter-greek-ext-700-normal-BoQ6DsYi.woff",
    "/assets/inter-latin-ext-600-normal-D2bJ5OIk.woff2",
    "/assets/inter-cyrillic-400-normal-obahsSVq.woff2",
    "/assets/inter-greek-ext-500-normal-C4iEst2y.woff2",
    "/assets/inter-greek-ext-600-normal-B8X0CLgF.woff",
    "/assets/jetbrains-mono-latin-700-normal-BYuf6tUa.woff2",
    "/assets/inter-vietnamese-700-normal-DlLaEgI2.woff2",
    "/assets/inter-latin-ext-400-normal-77YHD8bZ.woff",
    "/assets/jetbrains-mono-greek-500-normal-D7SFKleX.woff",
    "/assets/inter-cyrillic-ext-600-normal-Dfes3d0z.woff2",
    "/assets/nuit_eteint-64lKVdU_.png",
    "/assets/inter-cyrillic-ext-600-normal-Bcila6Z-.woff",
    "/assets/inter-latin-400-normal-CyCys3Eg.woff",
    "/assets/jetbrains-mono-latin-ext-500-normal-Cut-4mMH.woff2",
    "/assets/jetbrains-mono-cyrillic-500-normal-DmUKJPL_.woff2",
    "/assets/index-BGLJYoPM.js",
    "/assets/inter-vietnamese-600-normal-Cc8MFFhd.woff2",
    "/assets/inter-latin-ext-500-normal-CV4jyFjo.woff2",
    "/assets/inter-cyrillic-ext-700-normal-LO58E6JB.woff",
    "/assets/inter-greek-400-normal-B4URO6DV.woff2",
    "/index.html",
    "/assets/inter-latin-500-normal-Cerq10X2.woff2",
    "/assets/index-DRntrkCn.css",
    "/assets/jetbrains-mono-greek-500-normal-JpySY46c.woff2",
    "/assets/inter-latin-700-normal-Yt3aPRUw.woff2",
    "/assets/inter-cyrillic-600-normal-CWCymEST.woff2",
    "/assets/inter-latin-ext-500-normal-BxGbmqWO.woff",
    "/assets/jetbrains-mono-latin-ext-700-normal-CZipNAKV.woff2",
    "/assets/jetbrains-mono-latin-500-normal-CJOVTJB7.woff",
    "/assets/inter-cyrillic-700-normal-CjBOestx.woff2",
    "/assets/jetbrains-mono-vietnamese-500-normal-DNRqzVM1.woff",
    "/assets/inter-latin-ext-400-normal-C1nco2VV.woff2",
    "/assets/jetbrains-mono-greek-700-normal-C6CZE3T8.woff2",
    "/assets/inter-cyrillic-ext-400-normal-BQZuk6qB.woff2",
    "/assets/inter-greek-700-normal-BUv2fZ6O.woff",
    "/assets/jour-DpCubpWr.png",
    "/assets/jetbrains-mono-vietnamese-700-normal-BDLVIk2r.woff",
};

// The layout is reused exactly as stored, so any change to the 1-3 rounds, to the key derivation
// or to the slot rule moves keys away from their listed slots.
TEST(SipHash, OneThreeGivesEveryKeyOfAKnownLayoutItsSlot) {
    for (std::size_t slot = 0; slot < KNOWN_KEYS_BY_SLOT.size(); ++slot) {
        // The slot count passed in is the number of keys, 81, the same count a generated table has
        // entries.
        const auto found = desk::files::slot_of(KNOWN_KEYS_BY_SLOT[slot], KNOWN_HASH_KEY,
                                                KNOWN_PAIRS, KNOWN_KEYS_BY_SLOT.size());
        // The presence check comes before the dereference on the next line, and a missing slot
        // stops the test.
        ASSERT_TRUE(found.has_value());
        // On a mismatch the key is printed, so the failure shows which file moved.
        EXPECT_EQ(*found, slot) << KNOWN_KEYS_BY_SLOT[slot];
    }
    // The entry document's hash selects the first pair.
    const auto hashes = desk::files::key_hashes("/index.html", KNOWN_HASH_KEY);
    // g modulo 17 must be 0 for "/index.html", so the entry document depends on the first pair of
    // the table.
    EXPECT_EQ(hashes.g % KNOWN_PAIRS.size(), 0u);
}

} // namespace
