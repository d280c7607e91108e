// The walk of the vector markers (kiss_marks_vector.cpp, text_vector.cpp) over their bytes.
// Each includes it inside its namespace for every instruction set, so that the walk is compiled
// for that set and inlined; hence no include guard, as in Highway's own -inl headers.
//
// Calls `mark(from, at)` for each vector of `lanes` bytes, `at` being its offset, which stores
// the vector's lanes / 8 mask bytes at byte at / 8 of the mask words. The last bytes are given
// in a copy padded with zeros. Returns false, having marked nothing, where such mask bytes do
// not fill the words in order (fewer than 8 lanes, a big-endian processor): the caller's plain
// loop marks the bytes then.
template <typename Mark>
HWY_INLINE bool markInVectors(const std::uint8_t* bytes, std::size_t size, std::size_t lanes,
                              const Mark& mark) {
    if (lanes < 8 || kMarkBlockBytes % lanes != 0 || std::endian::native != std::endian::little) {
        return false;
    }
    const std::size_t whole = size - size % lanes;
    for (std::size_t at = 0; at < whole; at += lanes) {
        mark(bytes + at, at);
    }
    if (whole < size) {
        HWY_ALIGN std::uint8_t last[kMarkBlockBytes] = {};
        std::memcpy(last, bytes + whole, size - whole);
        mark(last, whole);
    }
    return true;
}
