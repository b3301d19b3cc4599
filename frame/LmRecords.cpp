// The load module's configuration record (read by the kernel) and its
// signature record (read by the host before it starts the module).
#include <cstddef>

#include "frame/LmAlgInit.h"

#ifndef NANDALGO_LM_SIGNATURE
#error "the build supplies the module signature"
#endif

#if defined(__clang__)
#define LM_COMPILER "clang " __clang_version__
#elif defined(__GNUC__)
#define LM_COMPILER "GCC " __VERSION__
#else
#define LM_COMPILER "C++ compiler"
#endif

namespace {

template <std::size_t N>
struct TextBuf {
    char c[N] = {};
    std::size_t n = 0;
    constexpr void put(const char* s)
    {
        while (*s && n < N)
            c[n++] = *s++;
    }
    constexpr void put(char ch)
    {
        if (n < N)
            c[n++] = ch;
    }
};

constexpr const char* kMonths[12][2] = {
    {"Jan", "January"},   {"Feb", "February"}, {"Mar", "March"},    {"Apr", "April"},
    {"May", "May"},       {"Jun", "June"},     {"Jul", "July"},     {"Aug", "August"},
    {"Sep", "September"}, {"Oct", "October"},  {"Nov", "November"}, {"Dec", "December"},
};

// The compiler's "Mmm dd yyyy" and "hh:mm:ss" as "Month d yyyy hh:mm:ss".
template <std::size_t N>
constexpr void PutBuildDate(TextBuf<N>& t, const char* date, const char* time)
{
    for (const auto& m : kMonths) {
        if (m[0][0] == date[0] && m[0][1] == date[1] && m[0][2] == date[2])
            t.put(m[1]);
    }
    t.put(' ');
    if (date[4] != ' ' && date[4] != '0')
        t.put(date[4]);
    t.put(date[5]);
    t.put(' ');
    for (int i = 7; i < 11; ++i)
        t.put(date[i]);
    t.put(' ');
    t.put(time);
}

constexpr AlgoSignature MakeSignature()
{
    TextBuf<kAlgoSignatureIdentityBytes> id;
    id.put("Veltrane Corporation Algorithm");
    TextBuf<kAlgoSignatureBytes - kAlgoSignatureIdentityBytes> lines;
    lines.put("OS=OSE 4.3.1\n");
    lines.put("Compiler=" LM_COMPILER "\n");
    lines.put("Builddate=");
    PutBuildDate(lines, __DATE__, __TIME__);
    lines.put('\n');
    lines.put("Encryption=1\n");
    lines.put("Signature=" NANDALGO_LM_SIGNATURE);
    AlgoSignature r{};
    for (std::size_t i = 0; i < id.n; ++i)
        r.bytes[i] = id.c[i];
    for (std::size_t i = 0; i < lines.n; ++i)
        r.bytes[kAlgoSignatureIdentityBytes + i] = lines.c[i];
    return r;
}

constexpr LmConfiguration MakeConfiguration()
{
    TextBuf<sizeof(LmConfiguration::text)> t;
    t.put("OSE_LM_IDENTITY=7B61D0E4\n");
    t.put("OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n");
    t.put("OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n");
    t.put("OSE_LM_POOL_SIZE=0x8000\n");
    t.put("OSE_LM_SUPERVISOR_MODE=YES\n");
    t.put("OSE_LM_MAIN_NAME=7B61D0E4\n");
    t.put("OSE_LM_MAIN_STACK_SIZE=0x1000\n");
    t.put("OSE_LM_MAIN_PRIORITY=20\n");
    LmConfiguration c{{'O', 'S', 'E', 'L', 'M', 'C', 'F', 'G'},
                      static_cast<unsigned int>(sizeof(LmConfiguration) - sizeof(LmConfiguration::text)),
                      static_cast<unsigned int>(sizeof(LmConfiguration::text)),
                      {}};
    for (std::size_t i = 0; i < t.n; ++i)
        c.text[i] = t.c[i];
    return c;
}

}  // namespace

extern "C" const LmConfiguration lm_configuration = MakeConfiguration();

extern "C" const AlgoSignature algo_signature = MakeSignature();
