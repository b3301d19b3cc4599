// The scheme registry: every scheme file adds its query function at program
// start; the job's scheme is then built by its identifier.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

namespace {

const char kFile[] = "..\\BadBlockMgr";

// AnswerQuery returns the identifier as the pointer value itself, not as an address to read, so it
// is recovered by a cast.
std::uint32_t IdOf(void* answer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(answer));
}

}  // namespace

namespace {

// Holds the path pointer without copying the text, so the string must outlive the table; the
// __FILE__ literals of BBM_REGISTER do.
struct SchemeSource {
    std::uint32_t id;
    const char* path;
};

// Filled by the registrations' static initializers, in any order: the
// table is built on first use.
SchemeSource* SchemeSources(int** count)
{
    static SchemeSource sources[BadBlockMgr::MAX_BB_SCHEMES];
    static int n = 0;
    *count = &n;
    return sources;
}

}  // namespace

int bbm_detail::RecordSchemeSource(std::uint32_t id, const char* path)
{
    // From the last path component named "bbm" on: the build may name the
    // source by an absolute path or one relative to the build directory.
    const char* rel = path;
    // The scan runs to the end, so the last match wins: "/src/bbm/out/bbm/registry.cpp" gives
    // "bbm/registry.cpp". A separator must follow, so "bbmx/" does not match, and without a match
    // the whole path is kept.
    for (const char* p = path; *p; ++p)
        if ((p == path || p[-1] == '/' || p[-1] == '\\') && std::strncmp(p, "bbm", 3) == 0 &&
            (p[3] == '/' || p[3] == '\\'))
            rel = p;
    int* n = nullptr;
    SchemeSource* sources = SchemeSources(&n);
    if (*n >= BadBlockMgr::MAX_BB_SCHEMES)
        return -1;
    sources[*n] = {id, rel};
    // Returns the new count, so the first record yields 1; a full table yields -1 and stays
    // unchanged.
    return ++*n;
}

const char* RegisteredSchemeSource(std::uint32_t id)
{
    int* n = nullptr;
    const SchemeSource* sources = SchemeSources(&n);
    for (int i = 0; i < *n; ++i)
        if (sources[i].id == id)
            return sources[i].path;
    return "";
}

// These statics have no initializers and are zeroed before dynamic initialization starts, so
// registrations in other source files may add to them in any order.
BadBlockMgr::BBQueryFunc BadBlockMgr::BBQ_Ptrs[MAX_BB_SCHEMES];
int BadBlockMgr::iNumBBQEntries;
const char* BadBlockMgr::s_building_file;

// Runs a scheme's constructor with s_building_file set to the file name that the scheme
// registered, so that code running during construction can tell which scheme is being built.
BadBlockMgr* BadBlockMgr::BuildRegistered(BBQueryFunc query, SchemeCtr ctr, BB_SCHEME_PARAMS* params)
{
    // A composite scheme builds its inner schemes from its own Construct,
    // and a raised error unwinds through here: the outer name is restored
    // on both ways out.
    struct Restore {
        const char* saved;
        ~Restore() { s_building_file = saved; }
    } restore{s_building_file};
    void* file = nullptr;
    // A query that gives no file name sets null, so an inner scheme does not run under the outer
    // one's name.
    s_building_file = query(BBQ_FILE_NAME, &file) ? static_cast<const char*>(file) : nullptr;
    return ctr(params);
}

// Common body of the query functions that BBM_REGISTER generates. Strings are handed out as the
// registered pointers, with const cast away only to fit void*; callers must not write through
// them. For an unknown query it returns false and leaves *answer as it was.
bool BadBlockMgr::AnswerQuery(BB_SUPPORT_QUERY_E query, void** answer, const char* name, std::uint32_t unique_id,
                              const char* file, SchemeCtr ctr)
{
    switch (query) {
    case BBQ_SCHEME_NAME:
        *answer = const_cast<char*>(name);
        return true;
    case BBQ_UNIQUE_ID:
        *answer = reinterpret_cast<void*>(std::uintptr_t(unique_id));
        return true;
    case BBQ_FILE_NAME:
        *answer = const_cast<char*>(file);
        return true;
    case BBQ_SCHEME_CTR:
        *answer = reinterpret_cast<void*>(ctr);
        return true;
    }
    return false;
}

// Appends without looking for duplicates and returns the new count, or -1 when the table is full.
// Registration order matters, since GetBBSchemeCallBack takes the first match.
int BadBlockMgr::AddBBScheme(BBQueryFunc query)
{
    if (iNumBBQEntries < MAX_BB_SCHEMES) {
        BBQ_Ptrs[iNumBBQEntries] = query;
        return ++iNumBBQEntries;
    }
    dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
    return -1;
}

int BadBlockMgr::GetAllBBSchemes()
{
    // Written in pieces that end at a line end, each at least 1,024
    // characters except the last.
    constexpr std::size_t kFlush = 1024;
    std::string buf;
    buf.reserve(2048);
    buf = "Registered Bad Blocking schemes are:\n";
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BBQueryFunc query = BBQ_Ptrs[i];
        if (query == nullptr) {
            // Should this call return, the listing stops here and the text still in buf is not
            // printed.
            LM_Phapi::ExceptionThrow(32, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            return iNumBBQEntries;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        char line[256];
        // The chain stops at the first query that fails, and the scheme then gets the error line
        // in place of a partly filled one.
        if (query(BBQ_SCHEME_NAME, &name) && query(BBQ_UNIQUE_ID, &id) && query(BBQ_FILE_NAME, &file) &&
            query(BBQ_SCHEME_CTR, &ctr)) {
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "", static_cast<unsigned>(IdOf(id)),
                          file ? static_cast<const char*>(file) : "");
        } else {
            std::snprintf(line, sizeof line, "Error querying BadBlocking Scheme\n");
        }
        buf += line;
        // Tested after a whole line is added, so pieces break between lines. At most 1,023
        // characters wait here and a line adds at most 255, which stays within the 2,048 reserved.
        if (buf.size() >= kFlush) {
            dbgprintf("%s", buf.c_str());
            buf.clear();
        }
    }
    if (!buf.empty())
        dbgprintf("%s", buf.c_str());
    return iNumBBQEntries;
}

// Goes from setting name to identifier, to query function, to constructor. Each step that fails
// raises error 553 with its own text and, if that call returns, gives null before anything is
// built.
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* setting_name)
{
    FlashProgAPI* api = params->api_p;
    // The setting name is kept in a buffer of 100 characters; a longer
    // name is cut there.
    char name[100];
    // A null setting_name selects the default name in m_spec_func_BB_type.
    std::snprintf(name, sizeof name, "%s", setting_name ? setting_name : m_spec_func_BB_type);

    char text[200];
    std::uint32_t value = 0;
    if (!api->SFValueGet(name, &value)) {
        std::snprintf(text, sizeof text, "Missing parameter: %s", name);
        RaiseError(api, 553, __LINE__, kFile, text);
        return nullptr;
    }

    BBQueryFunc chosen = nullptr;
    if (!GetBBSchemeCallBack(static_cast<int>(value), &chosen)) {
        std::snprintf(text, sizeof text, "Unsupported %s ID=0x%2X", name, static_cast<unsigned>(value));
        RaiseError(api, 553, __LINE__, kFile, text);
        return nullptr;
    }

    void* scheme_name = nullptr;
    if (!chosen(BBQ_SCHEME_NAME, &scheme_name) || scheme_name == nullptr) {
        RaiseError(api, 553, __LINE__, kFile, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    // Logged before construction, so the log names the chosen scheme even when building it fails.
    std::snprintf(text, sizeof text, "Bad blocking scheme = %s", static_cast<const char*>(scheme_name));
    api->EvtLogPost(text);

    void* ctr = nullptr;
    if (!chosen(BBQ_SCHEME_CTR, &ctr) || ctr == nullptr) {
        RaiseError(api, 553, __LINE__, kFile, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return BuildRegistered(chosen, reinterpret_cast<SchemeCtr>(ctr), params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int unique_id, BBQueryFunc* query)
{
    for (int i = 0; i < iNumBBQEntries; ++i) {
        void* id = nullptr;
        // Empty entries and failed queries are passed over. Both sides are compared as unsigned
        // 32-bit values, so an identifier with its top bit set still matches after the trip
        // through int.
        if (BBQ_Ptrs[i] && BBQ_Ptrs[i](BBQ_UNIQUE_ID, &id) && IdOf(id) == static_cast<std::uint32_t>(unique_id)) {
            *query = BBQ_Ptrs[i];
            return true;
        }
    }
    *query = nullptr;
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFunc query, const char** name)
{
    *name = nullptr;
    void* answer = nullptr;
    // On failure *name stays null; on success it points at the registered string, which the caller
    // does not own.
    if (query == nullptr || !query(BBQ_SCHEME_NAME, &answer) || answer == nullptr)
        return false;
    *name = static_cast<const char*>(answer);
    return true;
}

// True means that a constructor was found and run, so *scheme may still be null if the constructor
// returned that; on false *scheme is not touched.
bool BadBlockMgr::BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* params, BadBlockMgr** scheme)
{
    void* ctr = nullptr;
    if (query == nullptr || !query(BBQ_SCHEME_CTR, &ctr) || ctr == nullptr)
        return false;
    *scheme = BuildRegistered(query, reinterpret_cast<SchemeCtr>(ctr), params);
    return true;
}
