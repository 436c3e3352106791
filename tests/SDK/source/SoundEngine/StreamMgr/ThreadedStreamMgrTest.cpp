// The stream manager with running devices: device ids, the game's low-level I/O set-up, opens
// through the resolver onto a device (results passed through, files never left open), deferred
// opens, and files pinned in the stream cache.
#include "StreamMgr/CZkFilePackageLowLevelIOBlocking.h"
#include "StreamMgr/CZkStreamMgr.h"
#include "StreamMgr/StreamMgrDevices.h"

#include "StreamTestSupport.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace
{
using namespace ZkStreamTest;

TEST(ThreadedStreamMgrDevices, IdsAreReusedAndKindsChosenBySchedulerBits)
{
    MemoryScope memory;
    // Default settings are enough here: the test only creates and destroys devices and never opens
    // a file.
    ZK::IZkStreamMgr* manager = Create(ZkStreamMgrSettings{});
    ASSERT_NE(manager, nullptr);
    ZkDeviceSettings settings = DefaultDeviceSettings();
    settings.ioMemoryBytes = ZK_DefaultIOMemoryBytes;
    // Without scheduler bits set, the first device takes the lowest free id, 0.
    EXPECT_EQ(CreateDevice(settings, nullptr), 0u);
    settings.schedulerKind = ZK_SchedulerBlocking | ZK_SchedulerDeferred; // blocking wins
    EXPECT_EQ(CreateDevice(settings, nullptr), 1u);
    EXPECT_EQ(DestroyDevice(0), ZK_Success);
    // A second destroy of the same id is refused rather than ignored, so a stale id shows up as
    // InvalidParameter.
    EXPECT_EQ(DestroyDevice(0), ZK_InvalidParameter) << "already destroyed";
    // Ids are handed out lowest free first: with 1 still alive and 0 freed, the next create gets 0
    // and the one after gets 2, leaving three devices (0, 1, 2).
    EXPECT_EQ(CreateDevice(settings, nullptr), 0u) << "the freed id is taken first";
    EXPECT_EQ(CreateDevice(settings, nullptr), 2u);
    EXPECT_EQ(DeviceCount(), 3u);
    manager->Destroy(); // destroys the devices still there
    EXPECT_EQ(DeviceCount(), 0u);
}

TEST(ThreadedStreamMgrDevices, GameSetUpOfTheLowLevelIO)
{
    MemoryScope memory;
    ZK::IZkStreamMgr* manager = Create(ZkStreamMgrSettings{});
    ASSERT_NE(manager, nullptr);
    CZkFilePackageLowLevelIOBlocking lowLevelIO;
    ZkDeviceSettings settings = DefaultDeviceSettings();
    settings.schedulerKind = ZK_SchedulerDeferred;
    // Init checks the scheduler kind before it creates anything, so the deferred kind fails with
    // no device made and no resolver installed.
    EXPECT_EQ(lowLevelIO.Init(settings), ZK_InvalidParameter) << "only the blocking scheduler";
    settings.schedulerKind = ZK_SchedulerBlocking;
    ASSERT_EQ(lowLevelIO.Init(settings), ZK_Success);
    // A successful Init makes the low-level I/O object the global resolver, so opens through the
    // manager reach it.
    EXPECT_EQ(GetFileLocationResolver(), &lowLevelIO);
    // It is the first device of this manager, so it gets id 0.
    EXPECT_EQ(lowLevelIO.DeviceId(), 0u);
    EXPECT_FALSE(lowLevelIO.GetDeviceFlag());
    // The path need not exist for AddBasePath to succeed; only the package load below looks for a
    // file.
    ASSERT_EQ(lowLevelIO.AddBasePath(L"./Trindle_Ostrel/Banks"), ZK_Success);
    uint32_t packageId = 7;
    // The package file is missing, so the load fails; unloading that id then fails too, while
    // unloading all with none loaded succeeds.
    EXPECT_EQ(lowLevelIO.LoadFilePackage(L"Sounds.pck", packageId), ZK_Fail) << "no such file";
    EXPECT_EQ(lowLevelIO.UnloadFilePackage(packageId), ZK_Fail);
    EXPECT_EQ(lowLevelIO.UnloadAllFilePackages(), ZK_Success);

    // Term undoes all of Init: it clears the resolver and the base paths and destroys the device,
    // so id 0 is free afterwards.
    lowLevelIO.Term();
    EXPECT_EQ(GetFileLocationResolver(), nullptr);
    EXPECT_EQ(lowLevelIO.BasePathCount(), 0u);
    EXPECT_EQ(DestroyDevice(0), ZK_InvalidParameter) << "Term destroyed the device";
    manager->Destroy();
}

// The game's set-up read through: the low-level I/O object is resolver and hook of a running
// blocking device, and its I/O thread asks it for transfers while the opening thread opens files.
TEST(ThreadedStreamMgrDevices, ReadingThroughTheGamesLowLevelIO)
{
    MemoryScope memory;
    TempDir dir;
    std::string bytes(20000, '\0');
    // This is the same formula PatternBytes uses, so any misplaced block would show as a mismatch.
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>(index * 7 + index / 251);
    {
        std::ofstream out(dir.Path() / "31.oxm", std::ios::binary);
        out << bytes;
    }
    ZK::IZkStreamMgr* manager = Create(ZkStreamMgrSettings{});
    ASSERT_NE(manager, nullptr);
    CZkFilePackageLowLevelIOBlocking lowLevelIO;
    ZkDeviceSettings settings = DefaultDeviceSettings();
    // With 4096-byte granularity the 20000-byte file takes five transfers: four full blocks and a
    // last one of 3616 bytes.
    settings.granularity = 4096;
    settings.ioMemoryBytes = 64 * 1024;
    ASSERT_EQ(lowLevelIO.Init(settings), ZK_Success);
    ASSERT_EQ(lowLevelIO.AddBasePath(dir.WPath().c_str()), ZK_Success);

    ZkFileOpenFlags flags;
    flags.fileType = 1;
    IZkStandardStream* standard = nullptr;
    ASSERT_EQ(manager->CreateStandardStreamByID(31, &flags, ZK_OpenModeRead, standard, true), ZK_Success);
    std::string read(bytes.size(), '\0');
    uint32_t moved = 0;
    // A single blocking read of the whole file must return every byte, so moved equals the file
    // size only if the short last block was counted correctly.
    ASSERT_EQ(standard->Read(read.data(), static_cast<uint32_t>(read.size()), true, 50, 0.0f, moved), ZK_Success);
    EXPECT_EQ(moved, bytes.size());
    EXPECT_EQ(read, bytes);
    standard->Destroy();

    IZkAutomaticStream* automatic = nullptr;
    ZkAutomaticStreamHeuristics heuristics{};
    heuristics.throughput = 100.0f;
    heuristics.priority = 50;
    // The second open goes by name through the same base path, to show that the by-name route
    // reaches the same file.
    ASSERT_EQ(manager->CreateAutomaticStreamByName(L"31.oxm", &flags, heuristics, nullptr, automatic, true), ZK_Success);
    ASSERT_EQ(automatic->Start(), ZK_Success);
    std::string streamed;
    for (;;)
    {
        void* buffer = nullptr;
        uint32_t size = 0;
        // Each call waits for a buffer. NoMoreData can still come with a last buffer, so the
        // buffer is appended and released before the loop checks for the end.
        const ZKRESULT result = automatic->GetBuffer(buffer, size, true);
        ASSERT_TRUE(result == ZK_DataReady || result == ZK_NoMoreData) << result;
        if (buffer)
        {
            streamed.append(static_cast<const char*>(buffer), size);
            // Each buffer is released before the next GetBuffer, so the stream can reuse its I/O
            // memory for the rest of the file.
            automatic->ReleaseBuffer();
        }
        if (result == ZK_NoMoreData)
            break;
    }
    EXPECT_EQ(streamed, bytes);
    automatic->Destroy();

    lowLevelIO.Term();
    manager->Destroy();
}

// A manager whose resolver is the real loose-file resolver and whose device is a fake one.
class ThreadedStreamMgrOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is created before the device, because AddDevice registers the device with
        // it.
        m_manager = Create(ZkStreamMgrSettings{});
        ASSERT_NE(m_manager, nullptr);
        m_device = NewFakeDevice(&m_hook);
        // This is the first device of a fresh manager, so it must get id 0; the hook is then told
        // that id, so its descriptors point at this device.
        m_deviceId = AddDevice(m_device, DefaultDeviceSettings());
        ASSERT_EQ(m_deviceId, 0u);
        m_hook.SetDeviceId(m_deviceId);
        ASSERT_EQ(m_hook.AddBasePath(m_dir.WPath().c_str()), ZK_Success);
        SetFileLocationResolver(&m_hook);
        // The count is taken after set-up, so TearDown's check sees only the files the test itself
        // left open.
        m_descriptorsBefore = OpenDescriptorCount();
    }
    void TearDown() override
    {
        // The manager is destroyed before the count is compared, because destroying it frees the
        // streams, which close their files; a test that destroyed it itself leaves m_manager null.
        if (m_manager)
            m_manager->Destroy();
        EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore) << "a file was left open";
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    MemoryScope m_memory;
    TempDir m_dir;
    CZkDefaultIOHookBlocking m_hook;
    ZK::IZkStreamMgr* m_manager = nullptr;
    FakeDevice* m_device = nullptr;
    uint32_t m_deviceId = ZK_InvalidDeviceID;
    size_t m_descriptorsBefore = 0;
};

TEST_F(ThreadedStreamMgrOpen, MissingFilesAnswerTheResolversResultFromEveryOpen)
{
    // The loose resolver answers 2 for a missing file; a resolver that answers 66 has it passed on.
    struct NotFoundResolver final : IZkFileLocationResolver
    {
        int calls = 0;
        // Both open calls count, so the total shows how many create calls actually reached the
        // resolver.
        ZKRESULT OpenByID(uint32_t, uint32_t, ZkFileOpenFlags*, bool&, ZkFileDescriptor&) override { ++calls; return ZK_FileNotFound; }
        ZKRESULT OpenByName(const wchar_t*, uint32_t, ZkFileOpenFlags*, bool&, ZkFileDescriptor&) override { ++calls; return ZK_FileNotFound; }
        ZKRESULT Close(ZkFileDescriptor&) override { return ZK_Success; }
    } notFound;

    ZkFileOpenFlags flags;
    flags.fileType = 1;
    flags.cachedBytes = 4096;
    ZkAutomaticStreamHeuristics heuristics{};
    heuristics.throughput = 1.0f;
    heuristics.priority = 50;
    IZkStandardStream* standard = nullptr;
    IZkAutomaticStream* automatic = nullptr;

    // Each resolver gets the same five creates, by id, by name, automatic by id and by name, and
    // caching, so every open path is checked against both results.
    for (IZkFileLocationResolver* resolver : {static_cast<IZkFileLocationResolver*>(&m_hook),
                                              static_cast<IZkFileLocationResolver*>(&notFound)})
    {
        SetFileLocationResolver(resolver);
        // The loose-file hook's miss is a failure (2); a resolver's own 66 is passed on.
        const ZKRESULT expected = resolver == &notFound ? ZK_FileNotFound : ZK_Fail;
        EXPECT_EQ(m_manager->CreateStandardStreamByID(404, &flags, ZK_OpenModeRead, standard, true), expected);
        EXPECT_EQ(m_manager->CreateStandardStreamByName(L"404.oxm", &flags, ZK_OpenModeRead, standard, true), expected);
        EXPECT_EQ(m_manager->CreateAutomaticStreamByID(404, &flags, heuristics, nullptr, automatic, true), expected);
        EXPECT_EQ(m_manager->CreateAutomaticStreamByName(L"404.oxm", &flags, heuristics, nullptr, automatic, true), expected);
        // The caching create reuses the automatic output pointer, so the null check below covers
        // it as well.
        EXPECT_EQ(m_manager->CreateCachingStream(404, &flags, 50, automatic), expected);
        // A failed create must leave its output null, so a caller never gets a stream back from a
        // failed open.
        EXPECT_EQ(standard, nullptr);
        EXPECT_EQ(automatic, nullptr);
    }
    // Only the second pass used notFound, and each of its five creates asked it once.
    EXPECT_EQ(notFound.calls, 5);

    // Refused before the resolver is asked.
    EXPECT_EQ(m_manager->CreateStandardStreamByName(nullptr, &flags, ZK_OpenModeRead, standard, true), ZK_InvalidParameter);
    // A priority of 101 is refused, as are a negative throughput and null flags for a caching
    // stream, all before any resolver is asked.
    heuristics.priority = 101;
    EXPECT_EQ(m_manager->CreateAutomaticStreamByID(404, &flags, heuristics, nullptr, automatic, true), ZK_InvalidParameter);
    heuristics.priority = 50;
    heuristics.throughput = -1.0f;
    EXPECT_EQ(m_manager->CreateAutomaticStreamByID(404, &flags, heuristics, nullptr, automatic, true), ZK_InvalidParameter);
    EXPECT_EQ(m_manager->CreateCachingStream(404, nullptr, 50, automatic), ZK_InvalidParameter);
    // The count is still 5, so none of the four refused calls reached the resolver.
    EXPECT_EQ(notFound.calls, 5);
    // The fixture's hook goes back in as resolver, since notFound is a local that ends with this
    // test.
    SetFileLocationResolver(&m_hook);
}

TEST_F(ThreadedStreamMgrOpen, OpensHandTheFileToTheStreamWhichClosesItWhenFreed)
{
    m_dir.Write("12.bnk", 100);
    ZkFileOpenFlags flags;
    IZkStandardStream* stream = nullptr;
    ASSERT_EQ(m_manager->CreateStandardStreamByID(12, &flags, ZK_OpenModeRead, stream, true), ZK_Success);
    ASSERT_NE(stream, nullptr);
    // The manager sets isAutomaticStream in the flags it hands on: false for a standard stream
    // here, true for the automatic one below.
    EXPECT_FALSE(flags.isAutomaticStream);
    ZkFileDescriptor* fileDesc = stream->GetFileDescriptor();
    EXPECT_EQ(fileDesc->fileSize, 100);
    EXPECT_EQ(fileDesc->deviceId, m_deviceId);
    EXPECT_TRUE(static_cast<FakeStandardStream*>(stream)->IsFileOpen());
    // The open stream holds exactly one descriptor more than the baseline until it is destroyed.
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore + 1);
    stream->Destroy(); // freed, and its file closed, by the device (TearDown checks the count)

    IZkAutomaticStream* automatic = nullptr;
    ZkAutomaticStreamHeuristics heuristics{};
    heuristics.priority = 70;
    // The cache id and the priority are passed through to the device unchanged, as the device's
    // recorded values show.
    flags.cacheId = 99;
    ASSERT_EQ(m_manager->CreateAutomaticStreamByID(12, &flags, heuristics, nullptr, automatic, true), ZK_Success);
    EXPECT_TRUE(flags.isAutomaticStream);
    EXPECT_EQ(m_device->lastCacheId, 99u);
    EXPECT_EQ(m_device->lastAutomaticPriority, 70);
    automatic->Destroy();
}

TEST_F(ThreadedStreamMgrOpen, EmptyFilesOpenForWritingButNotForReading)
{
    m_dir.Write("0.oxm", 0);
    ZkFileOpenFlags flags;
    flags.fileType = 1;
    IZkStandardStream* stream = nullptr;
    // An empty file fails to open for reading, and the descriptor count shows the file was closed
    // on that failure.
    EXPECT_EQ(m_manager->CreateStandardStreamByID(0, &flags, ZK_OpenModeRead, stream, true), ZK_Fail);
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore) << "the empty file was closed again";
    // Writing into an empty file is allowed, so the same file opens for writing.
    ASSERT_EQ(m_manager->CreateStandardStreamByID(0, &flags, ZK_OpenModeWrite, stream, true), ZK_Success);
    stream->Destroy();
}

TEST_F(ThreadedStreamMgrOpen, FilesOpenedForNoStreamAreClosed)
{
    m_dir.Write("3.bnk", 10);
    ZkFileOpenFlags flags;
    IZkStandardStream* stream = nullptr;

    // The hook stamps this id into the descriptor; no device has it, so the manager must fail the
    // create and close what the resolver opened.
    m_hook.SetDeviceId(5); // a device that does not exist
    EXPECT_EQ(m_manager->CreateStandardStreamByID(3, &flags, ZK_OpenModeRead, stream, true), ZK_Fail);
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore);

    m_hook.SetDeviceId(m_deviceId);
    // Here the device itself refuses the stream after the file is open; the count again shows it
    // was closed. The flag is reset so later creates are not refused.
    m_device->refuseStreams = true;
    EXPECT_EQ(m_manager->CreateStandardStreamByID(3, &flags, ZK_OpenModeRead, stream, true), ZK_Fail);
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore);
    m_device->refuseStreams = false;
}

TEST_F(ThreadedStreamMgrOpen, DeferredOpensRunBeforeTheFirstTransfer)
{
    m_dir.Write("sfx.oxm", 64);
    m_hook.SetDeferredOpen(true);
    ZkFileOpenFlags flags;
    flags.fileType = 1;
    IZkStandardStream* stream = nullptr;
    // With deferred opens on and the last argument false, the create returns a stream whose file
    // is not yet opened.
    ASSERT_EQ(m_manager->CreateStandardStreamByName(L"sfx.oxm", &flags, ZK_OpenModeRead, stream, false), ZK_Success);
    auto* task = static_cast<FakeStandardStream*>(stream);
    EXPECT_FALSE(task->IsFileOpen());
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore) << "nothing opened yet";

    EXPECT_EQ(RunDeferredOpen(task), ZK_Success);
    EXPECT_TRUE(task->IsFileOpen());
    EXPECT_EQ(stream->GetFileDescriptor()->fileSize, 64);
    // A second run on a stream whose file is already open does nothing and succeeds.
    EXPECT_EQ(RunDeferredOpen(task), ZK_Success) << "nothing left to do";
    stream->Destroy();

    // The missing file's create still succeeds, because no open has run yet; the failure shows
    // only when the deferred open runs.
    ASSERT_EQ(m_manager->CreateStandardStreamByName(L"gone.oxm", &flags, ZK_OpenModeRead, stream, false), ZK_Success);
    EXPECT_EQ(RunDeferredOpen(static_cast<FakeStandardStream*>(stream)), ZK_Fail);
    EXPECT_FALSE(static_cast<FakeStandardStream*>(stream)->IsFileOpen());
    stream->Destroy();
    // Deferred opens are turned off again, so later opens in this fixture are immediate.
    m_hook.SetDeferredOpen(false);
}

TEST_F(ThreadedStreamMgrOpen, PinningKeepsOneCachingStreamAtTheHighestPriority)
{
    m_dir.Write("123.oxm", 5000);
    ZkFileOpenFlags flags;
    flags.fileType = 1;
    flags.cachedBytes = 4096;
    auto* manager = static_cast<CZkStreamMgr*>(m_manager);

    // Three pins of the same file, at priorities 10, 50 and 30, share one caching stream and one
    // open descriptor.
    ASSERT_EQ(m_manager->PinFileInCache(123, &flags, 10), ZK_Success);
    ASSERT_EQ(manager->PinnedFileCount(), 1u);
    ASSERT_EQ(m_manager->PinFileInCache(123, &flags, 50), ZK_Success);
    ASSERT_EQ(m_manager->PinFileInCache(123, &flags, 30), ZK_Success);
    EXPECT_EQ(manager->PinnedFileCount(), 1u) << "one caching stream per file";
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore + 1);

    FakeAutomaticStream* caching = m_device->lastAutomaticStream;
    ASSERT_NE(caching, nullptr);
    EXPECT_TRUE(caching->IsCaching());
    EXPECT_EQ(m_device->lastCacheId, 123u) << "a caching stream shares its cache under the file id";
    // The caching stream's nominal size is the flags' cachedBytes.
    EXPECT_EQ(caching->state.nominalBytes, 4096u);
    EXPECT_STREQ(caching->Name(), L"123");
    EXPECT_EQ(caching->state.startCount, 1);
    // The stream runs at the highest priority among its pins: max(10, 50, 30) = 50.
    EXPECT_EQ(caching->Priority(), 50);

    float percent = -1.0f;
    bool full = true;
    caching->state.bufferedBytes = 1024;
    EXPECT_EQ(m_manager->GetBufferStatusForPinnedFile(123, percent, full), ZK_Success);
    // 1024 buffered bytes of a 4096-byte nominal size gives 25 percent, which is not full.
    EXPECT_FLOAT_EQ(percent, 25.0f);
    EXPECT_FALSE(full);
    EXPECT_EQ(m_manager->GetBufferStatusForPinnedFile(7, percent, full), ZK_Fail);
    // For a file that is not pinned, the call fails and sets percent to 0.
    EXPECT_EQ(percent, 0.0f);

    EXPECT_EQ(m_manager->UpdateCachingPriority(123, 90, 77), ZK_Fail) << "no pin has priority 77";
    EXPECT_EQ(caching->Priority(), 50);

    // Unpinning returns Fail while other pins remain. After removing 50, the priority drops to the
    // highest left, 30; removing 10 leaves it at 30.
    EXPECT_EQ(m_manager->UnpinFileInCache(123, 50), ZK_Fail) << "still pinned by two";
    EXPECT_EQ(caching->Priority(), 30);
    EXPECT_EQ(m_manager->UnpinFileInCache(123, 10), ZK_Fail);
    EXPECT_EQ(caching->Priority(), 30);
    EXPECT_FALSE(caching->IsToBeDestroyed());
    EXPECT_EQ(m_manager->UnpinFileInCache(123, 30), ZK_Success) << "the last pin went";
    // Removing the last pin marks the caching stream for destruction and removes the file from the
    // pinned set.
    EXPECT_TRUE(caching->IsToBeDestroyed());
    EXPECT_EQ(manager->PinnedFileCount(), 0u);
    EXPECT_EQ(m_manager->UnpinFileInCache(123, 30), ZK_Fail) << "not pinned any more";
}

TEST_F(ThreadedStreamMgrOpen, UpdatingAPinsPriorityAndDestroyingTheManagerWithPinsLeft)
{
    m_dir.Write("8.oxm", 100);
    ZkFileOpenFlags flags;
    flags.fileType = 1;
    flags.cachedBytes = 4096;
    ASSERT_EQ(m_manager->PinFileInCache(8, &flags, 20), ZK_Success);
    FakeAutomaticStream* caching = m_device->lastAutomaticStream;
    ASSERT_NE(caching, nullptr);
    const int resumedBefore = caching->state.resumeCachingCount.load();
    // The pin at 20 becomes a pin at 60, and since it is the only pin the stream's priority
    // follows it.
    EXPECT_EQ(m_manager->UpdateCachingPriority(8, 60, 20), ZK_Success);
    EXPECT_EQ(caching->Priority(), 60);
    EXPECT_GT(caching->state.resumeCachingCount.load(), resumedBefore) << "caching streams re-evaluate";

    flags.cachedBytes = 0;
    // A pin with zero cachedBytes has nothing to cache and is refused.
    EXPECT_EQ(m_manager->PinFileInCache(9, &flags, 20), ZK_Fail) << "nothing to cache";

    // The manager releases its pins before it destroys the devices, which wait for their streams.
    m_manager->Destroy();
    // Null keeps TearDown from destroying the manager a second time.
    m_manager = nullptr;
}

} // namespace

// A loose-file hook whose Close, once armed, tells that it started and waits until it is let go.
class HeldCloseHook final : public CZkDefaultIOHookBlocking
{
public:
    ZKRESULT Close(ZkFileDescriptor& fileDesc) override
    {
        // The exchange disarms the hook in the same step, so only one Close waits and the promise
        // is set only once; every later Close goes straight through.
        if (armed.exchange(false))
        {
            entered.set_value();
            letGo.wait();
        }
        return CZkDefaultIOHookBlocking::Close(fileDesc);
    }
    std::atomic<bool> armed{false};
    std::promise<void> entered;
    std::promise<void> release;
    // This is declared after release, so release exists when its future is taken.
    std::shared_future<void> letGo = release.get_future().share();
};

TEST(ThreadedStreamMgrReclaim, AStreamIsOpenedWhileAnotherDestroyedOneClosesItsFile)
{
    // A destroyed stream's end closes its file, a system call that may take long (a network drive,
    // a slow disk): a client opening a stream meanwhile must not wait for it.
    MemoryScope memory;
    TempDir dir;
    dir.Write("12.bnk", 100);
    dir.Write("13.bnk", 100);
    HeldCloseHook hook;
    ZK::IZkStreamMgr* manager = Create(ZkStreamMgrSettings{});
    ASSERT_NE(manager, nullptr);
    FakeDevice* device = NewFakeDevice(&hook);
    const uint32_t deviceId = AddDevice(device, DefaultDeviceSettings());
    ASSERT_EQ(deviceId, 0u);
    hook.SetDeviceId(deviceId);
    ASSERT_EQ(hook.AddBasePath(dir.WPath().c_str()), ZK_Success);
    SetFileLocationResolver(&hook);

    ZkFileOpenFlags flags;
    IZkStandardStream* destroyed = nullptr;
    ASSERT_EQ(manager->CreateStandardStreamByID(12, &flags, ZK_OpenModeRead, destroyed, true), ZK_Success);
    destroyed->Destroy();
    // The hook is armed only after the first stream's Destroy, so the wait happens in the reclaim
    // pass started below.
    hook.armed = true;
    // The pass that frees streams their clients destroyed, as the device runs it before a new stream
    // takes memory; its thread stays in the close until the hook lets it go.
    std::thread reclaiming([device] { device->ReleaseMemoryForStream(false, 0); });
    // Once entered is ready, the reclaiming thread is inside the Close of file 12, blocked on
    // letGo.
    ASSERT_EQ(hook.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    auto opening = std::async(std::launch::async, [&] {
        IZkStandardStream* stream = nullptr;
        ZkFileOpenFlags openFlags;
        const ZKRESULT result = manager->CreateStandardStreamByID(13, &openFlags, ZK_OpenModeRead, stream, true);
        if (stream != nullptr)
            stream->Destroy();
        return result;
    });
    // If creating stream 13 waited on the reclaim pass, it could not finish within five seconds
    // while the close is held.
    const bool openedDuringTheClose = opening.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The close must be let go before the join; otherwise the reclaiming thread never returns from
    // the wait and the join blocks forever.
    hook.release.set_value();
    reclaiming.join();
    EXPECT_TRUE(openedDuringTheClose) << "the open waited for another stream's close";
    // Even if the open had waited, it finishes once the close is let go, so get returns a result
    // instead of hanging.
    EXPECT_EQ(opening.get(), ZK_Success);
    manager->Destroy();
}
