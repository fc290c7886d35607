/*
 * Plays wave headers through a PulseAudio stream behind the waveOut calls. Open connects the
 * stream; Write only queues a prepared header, and Pump, run from the loop's callbacks, copies
 * queued data into the server's buffer and reports finished headers with WOM_DONE. Write, Reset
 * and Close lock the connection before they touch the queue. Reset and Close hand their work to
 * the loop and wait for it, so they refuse to run on the loop's own thread. A failed stream gives
 * its headers back instead of keeping them.
 */
#include "platform/CWaveOutDevice.h"

#include "platform/audio/CPulseConnection.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

// Open takes its result from here when the server turns the stream down: an unknown sink becomes a
// bad device identifier, one that is busy or denied becomes an allocated device.
MMRESULT ErrorCode(int error)
{
    switch (error)
    {
    case PA_ERR_NOENTITY:
        return MMSYSERR_BADDEVICEID;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
        return WAVERR_BADFORMAT;
    case PA_ERR_ACCESS:
    case PA_ERR_BUSY:
    case PA_ERR_EXIST:
        return MMSYSERR_ALLOCATED;
    default:
        // The server refused, went away or did not answer.
        return MMSYSERR_NODRIVER;
    }
}

// Divides before multiplying, which rounds down: 176400 bytes a second for 25 ms give 176 * 25 =
// 4400, not 4410. The result is then cut to whole blocks, so 550 bytes with 4-byte blocks become
// 548; a block size of 0 counts as 1.
uint32_t Bytes(const WAVEFORMATEX& format, unsigned milliseconds)
{
    const uint32_t bytes = format.nAvgBytesPerSec / 1000u * milliseconds;
    return bytes - bytes % std::max<uint32_t>(1, format.nBlockAlign);
}

} // namespace

CWaveOutDevice::CWaveOutDevice(HWAVEOUT handle, WaveOutProc callback, DWORD_PTR instance)
    : m_handle(handle), m_callback(callback), m_instance(instance), m_connection(CPulseConnection::Instance())
{
}

CWaveOutDevice::~CWaveOutDevice()
{
    // Only a device whose stream is gone (closed, abandoned, never opened)
    // is destroyed; the loop may be gone too by then.
}

MMRESULT CWaveOutDevice::Open(UINT deviceId, const WAVEFORMATEX& format)
{
    std::string sinkName;
    if (deviceId != WAVE_MAPPER)
    {
        // The device identifier is an index into the sinks as listed now. WAVE_MAPPER skips this
        // and leaves the name empty; the connect call then gets null and the server picks its
        // default sink.
        std::vector<CPulseConnection::Sink> sinks;
        if (!m_connection.Sinks(sinks))
            return MMSYSERR_NODRIVER;
        if (deviceId >= sinks.size())
            return MMSYSERR_BADDEVICEID;
        sinkName = sinks[deviceId].name;
    }
    m_blockAlign = std::max<unsigned>(1, format.nBlockAlign);
    m_primeBytes = Bytes(format, kPrebufferMs);

    std::unique_lock held(m_connection);
    pa_context* context = m_connection.Context(held);
    if (!context)
        return MMSYSERR_NODRIVER;
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format.wBitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
    sampleFormat.rate = format.nSamplesPerSec;
    sampleFormat.channels = static_cast<uint8_t>(format.nChannels);
    if (!pa_sample_spec_valid(&sampleFormat))
        return WAVERR_BADFORMAT;
    m_stream = pa_stream_new(context, "Monitor", &sampleFormat, nullptr);
    if (!m_stream)
        return ErrorCode(pa_context_errno(context));
    // Set before connecting, so that the first state changes already reach OnState, which signals
    // the wait below.
    pa_stream_set_state_callback(m_stream, &OnState, this);
    pa_stream_set_write_callback(m_stream, &OnWriteRequest, this);
    pa_stream_set_underflow_callback(m_stream, &OnUnderflow, this);

    pa_buffer_attr attributes{};
    // The largest value leaves maxlength to the server; fragsize matters only for recording.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = Bytes(format, kTargetMs);
    attributes.prebuf = Bytes(format, kPrebufferMs);
    attributes.minreq = Bytes(format, kRequestMs);
    attributes.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(m_stream, sinkName.empty() ? nullptr : sinkName.c_str(), &attributes,
                                   PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
    {
        // The error is read before DropStream, whose own calls could change it.
        const MMRESULT code = ErrorCode(pa_context_errno(context));
        DropStream(false);
        m_closed = true;
        return code;
    }
    pa_stream* stream = m_stream;
    const bool settled =
        m_connection.WaitFor(held, [&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY)
    {
        // The context's error is used only when the stream did leave the creating state; a connect
        // that got no answer reports no driver.
        const MMRESULT code = settled ? ErrorCode(pa_context_errno(context)) : MMSYSERR_NODRIVER;
        DropStream(false);
        m_closed = true;
        return code;
    }
    pa_mainloop_api* api = m_connection.Api();
    // A new deferred event starts enabled, and a time event set to zero would be due at once, so
    // both are switched off here. Write enables the first when there is something to copy, and
    // Pump sets the second while it waits for a reserve.
    m_pump = api->defer_new(api, &OnPump, this);
    api->defer_enable(m_pump, 0);
    timeval never{};
    m_primeTimer = api->time_new(api, &never, &OnPrimeWait, this);
    api->time_restart(m_primeTimer, nullptr);
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Prepare(WAVEHDR* header)
{
    std::lock_guard held(m_connection);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (!header->lpData)
        return MMSYSERR_INVALPARAM;
    // Preparing only sets this flag, but Write insists on it.
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Unprepare(WAVEHDR* header)
{
    std::lock_guard held(m_connection);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Write(WAVEHDR* header)
{
    std::lock_guard held(m_connection);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // The header itself is queued, not a copy, so it and its data must stay alive and unchanged
    // until WOM_DONE.
    m_queue.push_back(header);
    // Only when the server has asked for data (or the stream has failed and
    // the buffers go back): otherwise its next request writes the header.
    if (m_failed || pa_stream_writable_size(m_stream) > 0)
    {
        pa_mainloop_api* api = m_connection.Api();
        // The copying is left to OnPump on the loop, so WOM_DONE never comes from inside Write.
        api->defer_enable(m_pump, 1);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Reset()
{
    std::unique_lock held(m_connection);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    // Waiting for our own thread would never end.
    if (m_connection.OnLoopThread())
        return MMSYSERR_ERROR;
    const bool ran =
        m_connection.RunOnLoop(held,
                               [this]
                               {
                                   if (m_stream && !m_failed)
                                   {
                                       // The flush throws away what the server has not played yet.
                                       // Nobody waits for its outcome, so the operation is
                                       // released at once.
                                       if (pa_operation* flush = pa_stream_flush(m_stream, nullptr, nullptr))
                                           pa_operation_unref(flush);
                                   }
                                   ReturnQueued();
                               });
    return ran ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
}

MMRESULT CWaveOutDevice::Close()
{
    std::unique_lock held(m_connection);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (m_connection.OnLoopThread())
        return MMSYSERR_ERROR;
    // Close does not return queued headers; the caller has to reset first or let them finish.
    if (!m_queue.empty())
        return WAVERR_STILLPLAYING;
    // Set before the loop drops the stream, so a second Close is refused even when the loop could
    // not run the work.
    m_closed = true;
    if (!m_connection.RunOnLoop(held, [this] { DropStream(true); }))
        return MMSYSERR_NODRIVER;
    return MMSYSERR_NOERROR;
}

void CWaveOutDevice::Abandon()
{
    // Unlike Close, this takes no lock, sends no WOM_CLOSE and leaves queued headers as they are.
    m_closed = true;
    DropStream(false);
}

void CWaveOutDevice::DropStream(bool notify)
{
    if (m_pump)
    {
        pa_mainloop_api* api = m_connection.Api();
        api->defer_free(m_pump);
        m_pump = nullptr;
    }
    if (m_primeTimer)
    {
        pa_mainloop_api* api = m_connection.Api();
        api->time_free(m_primeTimer);
        m_primeTimer = nullptr;
    }
    if (!m_stream)
        return;
    // Disconnecting changes the stream's state, and OnState would take that for a failure, so the
    // callbacks are removed first.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    // Reached only when there was a stream to drop, so a repeated call sends no second WOM_CLOSE.
    if (notify)
        Notify(WOM_CLOSE, 0);
}

void CWaveOutDevice::OnState(pa_stream* stream, void* self)
{
    auto* device = static_cast<CWaveOutDevice*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // WOM_OPEN goes out while Open is still waiting, so the callback can run before Open returns.
    if (state == PA_STREAM_READY)
        device->Notify(WOM_OPEN, 0);
    if (!PA_STREAM_IS_GOOD(state))
    {
        // The server went away or dropped the stream: the buffers come back
        // as played, as from a device that was removed, so that nobody
        // waits for them for ever.
        device->m_failed = true;
        device->ReturnQueued();
    }
    device->m_connection.Signal();
}

void CWaveOutDevice::OnWriteRequest(pa_stream*, size_t, void* self)
{
    static_cast<CWaveOutDevice*>(self)->Pump();
}

void CWaveOutDevice::OnUnderflow(pa_stream*, void* self)
{
    // The server ran dry: the next data starts with the same reserve.
    static_cast<CWaveOutDevice*>(self)->m_primed = false;
}

void CWaveOutDevice::OnPrimeWait(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto* device = static_cast<CWaveOutDevice*>(self);
    device->m_primeArmed = false;
    // Lets Pump start with less than the full reserve; Pump clears the mark once it has started.
    device->m_primeExpired = true;
    device->Pump();
}

void CWaveOutDevice::OnPump(pa_mainloop_api* api, pa_defer_event* event, void* self)
{
    // An enabled deferred event fires on every turn of the loop, so it is switched off first; a
    // Write made during Pump can then enable it again.
    api->defer_enable(event, 0);
    static_cast<CWaveOutDevice*>(self)->Pump();
}

void CWaveOutDevice::Pump()
{
    if (m_failed || !m_stream)
    {
        ReturnQueued();
        return;
    }
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    // A stream starts (and starts again after running dry) only with a
    // reserve in hand, whatever the server does with its own prebuffer
    // (PipeWire starts with the first data).
    if (!m_primed)
    {
        size_t queued = 0;
        for (const WAVEHDR* header : m_queue)
            queued += header->dwBufferLength;
        // m_frontOffset counts the bytes of the front header already copied. With m_primeBytes at
        // 8000, two headers of 3000 bytes set the timer and wait; a third brings 9000 and starts
        // the stream.
        if (queued - m_frontOffset < m_primeBytes && !m_primeExpired)
        {
            // Less than that comes in: it plays anyway after kPrimeWaitMs.
            if (!queued || m_primeArmed)
                return;
            timeval at{};
            pa_timeval_add(pa_gettimeofday(&at), pa_usec_t{kPrimeWaitMs} * PA_USEC_PER_MSEC);
            pa_mainloop_api* api = m_connection.Api();
            api->time_restart(m_primeTimer, &at);
            m_primeArmed = true;
            return;
        }
        m_primed = true;
        m_primeExpired = false;
        m_primeArmed = false;
        // Disarmed so that this deadline cannot cut short the wait for the next reserve after an
        // underflow.
        m_connection.Api()->time_restart(m_primeTimer, nullptr);
    }
    std::vector<WAVEHDR*> done;
    size_t room = pa_stream_writable_size(m_stream);
    if (room == static_cast<size_t>(-1))
        room = 0;
    room -= room % m_blockAlign;
    size_t queued = 0;
    for (const WAVEHDR* header : m_queue)
        queued += header->dwBufferLength - header->dwBufferLength % m_blockAlign;
    queued -= std::min<size_t>(queued, m_frontOffset);
    // Room and data both count in whole blocks. With 4-byte blocks, 1002 bytes of room become
    // 1000; two headers of 800 bytes with 200 already copied hold 1400, so 1000 are wanted: 600
    // finish the first header and 400 become the new m_frontOffset.
    const size_t wanted = std::min(room, queued);
    if (wanted == 0)
        return;
    // One block of the server's memory for all that fits: each block written
    // costs the server a release message, so one a request instead of one a
    // header.
    void* target = nullptr;
    size_t size = wanted;
    if (pa_stream_begin_write(m_stream, &target, &size) < 0 || !target)
        return;
    // The server may offer a block of another size than asked for; the copy keeps within both.
    size = std::min(size, wanted);
    size -= size % m_blockAlign;
    auto* out = static_cast<char*>(target);
    const DWORD startOffset = m_frontOffset;
    size_t filled = 0;
    while (filled < size && !m_queue.empty())
    {
        WAVEHDR* header = m_queue.front();
        // Whole frames only; a trailing part frame cannot be played.
        const DWORD length = header->dwBufferLength - header->dwBufferLength % m_blockAlign;
        const size_t chunk = std::min<size_t>(size - filled, length - m_frontOffset);
        std::memcpy(out + filled, header->lpData + m_frontOffset, chunk);
        filled += chunk;
        m_frontOffset += static_cast<DWORD>(chunk);
        // The block is full and this header still has data, so it stays in front for the next
        // request.
        if (m_frontOffset < length)
            break;
        m_queue.pop_front();
        m_frontOffset = 0;
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        done.push_back(header);
    }
    if (filled == 0 || pa_stream_write(m_stream, target, filled, nullptr, 0, PA_SEEK_RELATIVE) < 0)
    {
        pa_stream_cancel_write(m_stream);
        // Nothing reached the server: the headers stay queued as they were.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
        {
            (*it)->dwFlags = ((*it)->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
            m_queue.push_front(*it);
        }
        // This offset belongs to the header that was in front before the copy and is in front
        // again now.
        m_frontOffset = startOffset;
        return;
    }
    // Sent last, so that the callback finds the queue and the offset in their final state.
    // WOM_DONE means that the data was handed to the server, not that it has been heard.
    for (WAVEHDR* header : done)
        Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
}

void CWaveOutDevice::ReturnQueued()
{
    std::deque<WAVEHDR*> queued;
    // The queue is emptied before anyone is told, so a header that the callback writes again lands
    // in the new queue and is not returned in this pass. For the same reason all flags change
    // before the first WOM_DONE.
    queued.swap(m_queue);
    m_frontOffset = 0;
    for (WAVEHDR* header : queued)
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    for (WAVEHDR* header : queued)
        Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
}

void CWaveOutDevice::Notify(UINT message, DWORD_PTR param1)
{
    // Without a callback, the caller learns of finished headers from WHDR_DONE alone.
    if (m_callback)
        m_callback(m_handle, message, m_instance, param1, 0);
}
