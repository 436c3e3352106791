// The ALSA endpoints: the audio endpoints of this machine's sound system, through libasound. The
// endpoints are the playback PCMs that ALSA's device hints list (each counts as active; its name
// for people is the hint's description), plus "default", which is the default endpoint of every
// role whether or not the hints list it. Streams are 32-bit float, interleaved, at 48 kHz
// (AlsaStreamClient.h); ALSA tells of no endpoint changes, so no notification is ever delivered.
//
// On a machine without a sound card the "default" PCM does not open: a stream's Initialize fails
// and the sound engine takes its own path for a machine without a device.
//
// A provider may also be made of named PCMs of one's choice, written through other calls than
// alsa-lib's (a test's PCM stand-in, AlsaPcmWriter.h).
//
// Threading: any thread. Ownership: the machine's provider is a process-wide object; one made of
// chosen PCMs belongs to its maker, who keeps it alive while it is installed.
#pragma once

#include "Platform/Audio/AlsaPcmWriter.h"
#include "Platform/Audio/EndpointProvider.h"

#include <string>
#include <vector>

namespace ZK::Platform
{
// The name of the endpoint that is every role's default.
constexpr wchar_t kAlsaDefaultEndpointId[] = L"default";

// One playback PCM as an endpoint: the id it is found by, its name for people, the PCM it opens.
struct AlsaEndpointInfo
{
    std::wstring id;
    std::wstring friendlyName;
    std::string pcmName;
};

class AlsaProvider final : public IEndpointProvider
{
public:
    // The machine's playback PCMs, listed anew for each enumerator and written by alsa-lib.
    AlsaProvider();
    // These endpoints, the first of them every role's default, written through writer.
    AlsaProvider(std::vector<AlsaEndpointInfo> endpoints, AlsaPcmWriter writer);

    AudioResult CreateEnumerator(IEndpointEnumerator** enumerator) override;

private:
    bool m_listsMachinePcms = false;
    std::vector<AlsaEndpointInfo> m_endpoints;
    AlsaPcmWriter m_writer;
};

// The machine's provider.
IEndpointProvider& AlsaEndpointProvider();
// True when ALSA knows at least one sound card.
bool AlsaHasSoundCard();
} // namespace ZK::Platform
