// Static registration of a scheme with the registry of BadBlockMgr.
//
// One line in the scheme's source file, at namespace scope:
//
//     BBM_REGISTER(26, "Qualcomm Multiple Partition style", BBMgr_QualcommMPF)
//
// registers, under the identifier and display name, a constructor that
// places the class, built from the construction record, in the object
// buffer (BadBlockMgr::ConstructIn); the registered file name is "..\"
// followed by the source file's name without its extension
// ("..\BBMgr_QualcommMPF").  A file may hold several registrations (each
// identifier once), and an alias file registers a further name for a class
// of another file the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace bbm_detail {

// "..\" followed by a source path's file name without its extension, built
// at compile time: the form in which the system names its source files in
// error reports and in the registry.
template <std::size_t N>
struct SourceName {
    char text[N + 3];

    constexpr explicit SourceName(const char (&path)[N]) : text{}
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (path[i] == '/' || path[i] == '\\')
                start = i + 1;
        }
        std::size_t end = N - 1;
        for (std::size_t i = start; i + 1 < N; ++i) {
            if (path[i] == '.')
                end = i;
        }
        text[0] = '.';
        text[1] = '.';
        text[2] = '\\';
        std::size_t o = 3;
        for (std::size_t i = start; i < end; ++i)
            text[o++] = path[i];
        text[o] = '\0';
    }
};

// Records that scheme `id` is registered in the source file at `path`
// (__FILE__); kept relative to the source root, from its "bbm" directory on.
int RecordSchemeSource(std::uint32_t id, const char* path);

}  // namespace bbm_detail

// The source file that registers scheme `id`, relative to the source root
// ("bbm/schemes/partition/BBMgr_QualcommMPF.cpp"); "" for an identifier
// nothing registers.
const char* RegisteredSchemeSource(std::uint32_t id);

#define BBM_REGISTER(id, display_name, Class)                                                                          \
    namespace {                                                                                                        \
    struct BBMRegistration_##id {                                                                                      \
        static constexpr ::bbm_detail::SourceName<sizeof(__FILE__)> file{__FILE__};                                    \
        static BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* p) { return BadBlockMgr::ConstructIn<Class>(p); } \
        static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer)                                \
        {                                                                                                              \
            return BadBlockMgr::AnswerQuery(query, answer, display_name, (id), file.text, &Construct);                 \
        }                                                                                                              \
    };                                                                                                                 \
    [[maybe_unused]] const int BBMRegistrationDummy_##id =                                                             \
        BadBlockMgr::AddBBScheme(&BBMRegistration_##id::QueryBBScheme);                                                \
    [[maybe_unused]] const int BBMRegistrationSource_##id = ::bbm_detail::RecordSchemeSource((id), __FILE__);          \
    }
