// The ALSA provider, its enumerator and its endpoints.
#include "Platform/Audio/AlsaEndpoints.h"

#include "Platform/Audio/AlsaStreamClient.h"
#include "Platform/Audio/DisabledSpatialClient.h"
#include "Platform/Audio/EndpointBuildingBlocks.h"
#include "Platform/Audio/TaskMemory.h"
#include "Platform/PlatformText.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace ZK::Platform
{
namespace
{
// Kept only while no hint is named "default"; a hint of that name replaces it.
constexpr wchar_t kDefaultFriendlyName[] = L"Default ALSA device";

// alsa-lib writes its configuration errors (for instance "cannot find card '0'" on a machine
// without a sound card) to the standard error stream; the layer reports failures through its
// results instead.
void QuietErrorHandler(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaMessages()
{
    // call_once installs the handler once, even when the first calls come from several threads.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&QuietErrorHandler); });
}

// A hint's description spans two lines (device, then its use): one line for people.
std::wstring OneLine(const char* text)
{
    // A null description gives an empty line.
    std::string line = text != nullptr ? text : "";
    for (char& character : line)
    {
        if (character == '\n')
            character = ' ';
    }
    return Utf8ToWide(line);
}

std::vector<AlsaEndpointInfo> ListPlaybackPcms()
{
    SilenceAlsaMessages();
    std::vector<AlsaEndpointInfo> endpoints;
    // "default" is always the first entry, so the enumerator's default endpoint is this PCM. Its
    // pcmName is the id in UTF-8.
    endpoints.push_back({kAlsaDefaultEndpointId, kDefaultFriendlyName, WideToUtf8(kAlsaDefaultEndpointId)});
    void** hints = nullptr;
    // When the hint query fails, the list holds "default" alone.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return endpoints;
    for (void** hint = hints; *hint != nullptr; ++hint)
    {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* direction = snd_device_name_get_hint(*hint, "IOID"); // none: both directions
        // Only hints marked "Output" or with no direction count; "Input" hints are skipped.
        const bool playback = direction == nullptr || std::string(direction) == "Output";
        if (name != nullptr && playback)
        {
            std::wstring id = Utf8ToWide(std::string(name));
            // A hint for "default" renames the first entry instead of adding a second; a null
            // description leaves it with an empty name.
            if (id == kAlsaDefaultEndpointId)
                endpoints.front().friendlyName = OneLine(description);
            else
                endpoints.push_back({id, OneLine(description != nullptr ? description : name), name});
        }
        // The hint strings come from alsa-lib's allocator and are freed on every pass, skipped
        // hints included; free of null does nothing.
        std::free(name);
        std::free(description);
        std::free(direction);
    }
    snd_device_name_free_hint(hints);
    return endpoints;
}

class AlsaEndpoint final : public AudioObject<IEndpoint>
{
public:
    AlsaEndpoint(AlsaEndpointInfo info, AlsaPcmWriter writer) : m_info(std::move(info)), m_writer(writer) {}


    AudioResult Activate(InterfaceId id, void** object) override
    {
        if (object == nullptr)
            return kAudioInvalidArgument;
        *object = nullptr;
        // Both stream-client interfaces get the same kind of client, opened on this endpoint's PCM
        // through its writer.
        if (id == InterfaceId::StreamClient || id == InterfaceId::StreamClient2)
        {
            IStreamClient2* client = MakeAlsaStreamClient(m_info.pcmName, m_writer);
            *object = client;
            return client != nullptr ? kAudioOk : kAudioOutOfMemory;
        }
        // Any other interface id is handed to ActivateSessionManager.
        return ActivateSessionManager(id, object, {});
    }

    // ALSA has no spatial sound: the client reports no dynamic objects ("not enabled").
    AudioResult ActivateWithParameters(InterfaceId id, const PropertyValue&, void** object) override
    {
        return ActivateDisabledSpatialClient(id, object);
    }

    AudioResult OpenPropertyStore(IEndpointPropertyStore** store) override
    {
        if (store == nullptr)
            return kAudioInvalidArgument;
        *store = new (std::nothrow) EndpointPropertyStore(m_info.friendlyName, AlsaStreamMixFormat());
        return *store != nullptr ? kAudioOk : kAudioOutOfMemory;
    }

    AudioResult GetId(wchar_t** id) override
    {
        if (id == nullptr)
            return kAudioInvalidArgument;
        *id = DuplicateTaskText(m_info.id.c_str());
        return *id != nullptr ? kAudioOk : kAudioOutOfMemory;
    }

    AudioResult GetState(uint32_t* state) override
    {
        if (state == nullptr)
            return kAudioInvalidArgument;
        *state = kDeviceStateActive;
        return kAudioOk;
    }

private:
    AlsaEndpointInfo m_info;
    AlsaPcmWriter m_writer;
};

class AlsaEnumerator final : public AudioObject<IEndpointEnumerator>
{
public:
    AlsaEnumerator(std::vector<AlsaEndpointInfo> endpoints, AlsaPcmWriter writer)
        : m_endpoints(std::move(endpoints)), m_writer(writer)
    {
    }


    AudioResult EnumAudioEndpoints(DataFlow flow, uint32_t stateMask, IEndpointCollection** endpoints) override
    {
        if (endpoints == nullptr)
            return kAudioInvalidArgument;
        *endpoints = nullptr;
        std::vector<IEndpoint*> found;
        bool complete = true;
        // Capture requests, and masks without the active bit, get an empty collection; Render and
        // any other flow get every endpoint.
        if (flow != DataFlow::Capture && (stateMask & kDeviceStateActive) != 0)
        {
            for (const AlsaEndpointInfo& info : m_endpoints)
            {
                IEndpoint* endpoint = new (std::nothrow) AlsaEndpoint(info, m_writer);
                if (endpoint == nullptr)
                {
                    // One failed allocation stops the loop, and no collection is made.
                    complete = false;
                    break;
                }
                found.push_back(endpoint);
            }
        }
        if (complete)
            *endpoints = new (std::nothrow) EndpointCollection(found);
        for (IEndpoint* endpoint : found)
            endpoint->Release();
        // An empty found list still yields a collection and kAudioOk; only a failed allocation
        // leaves the result null.
        return *endpoints != nullptr ? kAudioOk : kAudioOutOfMemory;
    }

    AudioResult GetDefaultAudioEndpoint(DataFlow flow, DeviceRole, IEndpoint** endpoint) override
    {
        if (endpoint == nullptr)
            return kAudioInvalidArgument;
        *endpoint = nullptr;
        // Only Render has a default; the role is ignored.
        if (flow != DataFlow::Render)
            return kAudioNotFound;
        if (m_endpoints.empty())
            return kAudioNotFound;
        // The front entry: "default" for the machine's provider, the first chosen PCM otherwise.
        return GetDevice(m_endpoints.front().id.c_str(), endpoint);
    }

    AudioResult GetDevice(const wchar_t* id, IEndpoint** endpoint) override
    {
        if (endpoint == nullptr || id == nullptr)
            return kAudioInvalidArgument;
        *endpoint = nullptr;
        for (const AlsaEndpointInfo& info : m_endpoints)
        {
            // Exact, case-sensitive match on the whole id.
            if (info.id == id)
            {
                *endpoint = new (std::nothrow) AlsaEndpoint(info, m_writer);
                return *endpoint != nullptr ? kAudioOk : kAudioOutOfMemory;
            }
        }
        return kAudioNotFound;
    }

    // ALSA announces no endpoint changes: the client is accepted and never called.
    AudioResult RegisterEndpointNotificationCallback(IEndpointNotificationClient* client) override
    {
        // A null client is rejected; any other client is accepted and never stored.
        return client != nullptr ? kAudioOk : kAudioInvalidArgument;
    }
    AudioResult UnregisterEndpointNotificationCallback(IEndpointNotificationClient*) override { return kAudioOk; }

private:
    std::vector<AlsaEndpointInfo> m_endpoints;
    AlsaPcmWriter m_writer;
};
} // namespace

// Only this constructor sets m_listsMachinePcms; its writer is alsa-lib's.
AlsaProvider::AlsaProvider() : m_listsMachinePcms(true), m_writer(AlsaLibPcmWriter()) {}

AlsaProvider::AlsaProvider(std::vector<AlsaEndpointInfo> endpoints, AlsaPcmWriter writer)
    : m_endpoints(std::move(endpoints)), m_writer(writer)
{
}

AudioResult AlsaProvider::CreateEnumerator(IEndpointEnumerator** enumerator)
{
    if (enumerator == nullptr)
        return kAudioInvalidArgument;
    *enumerator = new (std::nothrow) AlsaEnumerator(m_listsMachinePcms ? ListPlaybackPcms() : m_endpoints, m_writer);
    return *enumerator != nullptr ? kAudioOk : kAudioOutOfMemory;
}

IEndpointProvider& AlsaEndpointProvider()
{
    // A function-local static, built on the first call.
    static AlsaProvider provider;
    return provider;
}

bool AlsaHasSoundCard()
{
    SilenceAlsaMessages();
    int card = -1;
    // Starting from -1, snd_card_next gives the first card's index, or -1 when there is none; 0
    // means the call succeeded.
    return snd_card_next(&card) == 0 && card >= 0;
}
} // namespace ZK::Platform
