#include "platform/CWaveOutDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace
{

MMRESULT SinkErrorCode(QAudio::Error error)
{
    switch (error)
    {
    case QAudio::OpenError:
        return MMSYSERR_ALLOCATED;
    case QAudio::FatalError:
        return MMSYSERR_NODRIVER;
    default:
        return MMSYSERR_ERROR;
    }
}

} // namespace

CWaveOutDevice::CWaveOutDevice(HWAVEOUT handle, WaveOutProc callback, DWORD_PTR instance)
    : m_handle(handle), m_callback(callback), m_instance(instance)
{
}

CWaveOutDevice::~CWaveOutDevice()
{
    std::lock_guard control(m_controlLock);
    if (m_thread && !OnOutputThread())
    {
        QMetaObject::invokeMethod(
            m_context, [this] { CloseSink(true); }, Qt::BlockingQueuedConnection);
        StopThread();
    }
}

MMRESULT CWaveOutDevice::Open(UINT deviceId, const WAVEFORMATEX& format)
{
    m_blockAlign = std::max<int>(1, format.nBlockAlign);
    m_primeBytes = static_cast<qint64>(format.nAvgBytesPerSec / 4);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("wave output"));
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    m_thread->start();

    MMRESULT result = MMSYSERR_ERROR;
    QMetaObject::invokeMethod(
        m_context, [&] { result = OpenSink(deviceId, format); }, Qt::BlockingQueuedConnection);
    if (result != MMSYSERR_NOERROR)
    {
        StopThread();
        std::lock_guard lock(m_lock);
        m_closed = true;
    }
    return result;
}

MMRESULT CWaveOutDevice::Prepare(WAVEHDR* header)
{
    std::lock_guard lock(m_lock);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (!header->lpData)
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Unprepare(WAVEHDR* header)
{
    std::lock_guard lock(m_lock);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Write(WAVEHDR* header)
{
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        m_queue.push_back(header);
        // Posted under the lock, so a close cannot take the thread away meanwhile.
        if (!m_pumpPending)
            QMetaObject::invokeMethod(
                m_context, [this] { Pump(); }, Qt::QueuedConnection);
        m_pumpPending = true;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Reset()
{
    std::lock_guard control(m_controlLock);
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
    }
    // Waiting for our own thread would never end.
    if (OnOutputThread())
        return MMSYSERR_ERROR;
    QMetaObject::invokeMethod(
        m_context, [this] { ResetSink(); }, Qt::BlockingQueuedConnection);
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Close()
{
    if (OnOutputThread())
        return MMSYSERR_ERROR;
    std::lock_guard control(m_controlLock);
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
        if (!m_queue.empty())
            return WAVERR_STILLPLAYING;
        m_closed = true;
    }
    QMetaObject::invokeMethod(
        m_context, [this] { CloseSink(true); }, Qt::BlockingQueuedConnection);
    StopThread();
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::OpenSink(UINT deviceId, const WAVEFORMATEX& format)
{
    QAudioFormat sinkFormat;
    sinkFormat.setSampleRate(static_cast<int>(format.nSamplesPerSec));
    sinkFormat.setChannelCount(format.nChannels);
    sinkFormat.setSampleFormat(format.wBitsPerSample == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);

    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    if (devices.isEmpty())
        return MMSYSERR_NODRIVER;
    QAudioDevice device;
    if (deviceId == WAVE_MAPPER)
        device = QMediaDevices::defaultAudioOutput();
    else if (deviceId < static_cast<UINT>(devices.size()))
        device = devices[static_cast<qsizetype>(deviceId)];
    else
        return MMSYSERR_BADDEVICEID;
    if (device.isNull())
        return MMSYSERR_NODRIVER;
    if (!device.isFormatSupported(sinkFormat))
        return WAVERR_BADFORMAT;

    m_sink = new QAudioSink(device, sinkFormat, m_context);
    // The platform's output plays every queued buffer back to back, whatever
    // the sound server's own buffer. Servers that give a stream only about
    // 100 ms (PipeWire) would run dry between two callers' passes, which may
    // be 250 ms apart: ask for half a second.
    m_sink->setBufferSize(static_cast<qsizetype>(format.nAvgBytesPerSec / 2));
    m_pumpTimer = new QTimer(m_context);
    m_pumpTimer->setInterval(PumpIntervalMs);
    QObject::connect(m_pumpTimer, &QTimer::timeout, m_context, [this] { Pump(); });
    if (!StartSink())
    {
        const MMRESULT code = SinkErrorCode(m_sink->error());
        CloseSink(false);
        return code == MMSYSERR_NOERROR ? MMSYSERR_ERROR : code;
    }
    Notify(WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

bool CWaveOutDevice::SinkFailed() const
{
    // An underrun only means the sink ran dry, which it does between calls.
    const QAudio::Error error = m_sink->error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

bool CWaveOutDevice::StartSink()
{
    m_output = m_sink->start();
    if (m_output && m_sink->error() == QAudio::NoError)
        return true;
    m_output = nullptr;
    return false;
}

void CWaveOutDevice::Pump()
{
    std::vector<WAVEHDR*> done;
    {
        std::lock_guard lock(m_lock);
        m_pumpPending = false;
        if (!m_sink)
            return;
        // After a reset the sink starts again with the next data.
        if (!m_queue.empty() && !m_output)
            StartSink();
        // A sink that failed (the sound server went away) takes no more data.
        // Its buffers come back as played, as from a device that was removed,
        // so that nobody waits for them for ever.
        if (!m_queue.empty() && (!m_output || SinkFailed()))
        {
            for (WAVEHDR* header : m_queue)
            {
                header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
                done.push_back(header);
            }
            m_queue.clear();
            m_frontOffset = 0;
        }
        // A stream starts with a quarter second in hand, as the server would
        // otherwise play the first buffer and wait for the second.
        if (m_output && !m_primed && !m_queue.empty())
        {
            qint64 queued = -static_cast<qint64>(m_frontOffset);
            for (const WAVEHDR* header : m_queue)
                queued += header->dwBufferLength;
            if (!m_primeClock.isValid())
                m_primeClock.start();
            if (queued >= m_primeBytes || m_primeClock.elapsed() >= PrimeWaitMs)
                m_primed = true;
        }
        while (m_output && m_primed && !m_queue.empty())
        {
            WAVEHDR* header = m_queue.front();
            // Whole frames only; a trailing part frame cannot be played.
            const DWORD length = header->dwBufferLength - header->dwBufferLength % m_blockAlign;
            if (m_frontOffset < length)
            {
                const qint64 room = m_sink->bytesFree();
                const qint64 chunk = std::min<qint64>(room - room % m_blockAlign, length - m_frontOffset);
                if (chunk <= 0)
                    break;
                const qint64 written = m_output->write(header->lpData + m_frontOffset, chunk);
                if (written <= 0)
                    break;
                m_frontOffset += static_cast<DWORD>(written);
                if (m_frontOffset < length)
                    break;
            }
            m_queue.pop_front();
            m_frontOffset = 0;
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            done.push_back(header);
        }
        if (m_queue.empty())
            m_pumpTimer->stop();
        else if (!m_pumpTimer->isActive())
            m_pumpTimer->start();
    }
    for (WAVEHDR* header : done)
        Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
}

void CWaveOutDevice::ResetSink()
{
    std::vector<WAVEHDR*> done;
    {
        std::lock_guard lock(m_lock);
        for (WAVEHDR* header : m_queue)
        {
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            done.push_back(header);
        }
        m_queue.clear();
        m_frontOffset = 0;
        m_primed = false;
        m_primeClock.invalidate();
        if (m_pumpTimer)
            m_pumpTimer->stop();
    }
    if (m_sink && m_output)
    {
        m_sink->reset();
        m_sink->stop();
    }
    m_output = nullptr;
    for (WAVEHDR* header : done)
        Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
}

void CWaveOutDevice::CloseSink(bool notify)
{
    const bool wasOpen = m_sink != nullptr;
    if (m_pumpTimer)
        m_pumpTimer->stop();
    delete m_pumpTimer;
    m_pumpTimer = nullptr;
    if (m_sink)
        m_sink->stop();
    delete m_sink;
    m_sink = nullptr;
    m_output = nullptr;
    if (wasOpen && notify)
        Notify(WOM_CLOSE, 0);
}

bool CWaveOutDevice::OnOutputThread() const
{
    return m_thread && QThread::currentThread() == m_thread.get();
}

void CWaveOutDevice::Notify(UINT message, DWORD_PTR param1)
{
    if (m_callback)
        m_callback(m_handle, message, m_instance, param1, 0);
}

void CWaveOutDevice::StopThread()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    // The thread has ended, so its objects may go from here.
    delete m_context;
    m_context = nullptr;
    m_thread.reset();
}
