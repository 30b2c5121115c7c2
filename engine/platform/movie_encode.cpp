// Movies made with FFmpeg's encoders, so that benchmarks and tests can play
// compressed codecs without a committed file.
#include <vector>

#include "engine/platform/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Owns every FFmpeg object of one encoding run, so os_movie_write_encoded can return at any step
// and the destructor frees what exists so far. The free calls accept null, but fmt is tested
// because its pb is reached through it.
struct Encoder {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* enc = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  AVStream* st = nullptr;
  bool fileOpen = false;
  ~Encoder() {
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (fmt) {
      // The output file is closed first, while the context that holds its pb still exists.
      if (fileOpen) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
  // Hands every packet the encoder has to the file.
  bool drain() {
    for (;;) {
      const int e = avcodec_receive_packet(enc, pkt);
      // EAGAIN means the encoder wants another frame, EOF that it has been flushed; either way no
      // packet is waiting.
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
      if (e < 0) return false;
      // The encoder counts in 1/fps, but writing the header may have changed the stream's time
      // base.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      // The muxer takes over the packet's data and leaves pkt blank for the next round.
      if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
  }
};

}  // namespace

bool os_movie_has_encoder(const char* codec) { return codec && avcodec_find_encoder_by_name(codec) != nullptr; }

bool os_movie_write_encoded(const char* path, const char* codec, int32_t width, int32_t height, int32_t fps,
                            int32_t frames, void (*paint)(int32_t, uint8_t*, int32_t, void*), void* user) {
  if (!path || !codec || !paint || width <= 0 || height <= 0 || fps <= 0 || frames <= 0) return false;
  const AVCodec* c = avcodec_find_encoder_by_name(codec);
  if (!c) return false;
  Encoder e;
  if (avformat_alloc_output_context2(&e.fmt, nullptr, "avi", path) < 0 || !e.fmt) return false;
  e.st = avformat_new_stream(e.fmt, nullptr);
  e.enc = avcodec_alloc_context3(c);
  e.frame = av_frame_alloc();
  e.pkt = av_packet_alloc();
  if (!e.st || !e.enc || !e.frame || !e.pkt) return false;
  // The encoder's first listed format is taken; an encoder without a list gets RGB24.
  AVPixelFormat pix = c->pix_fmts ? c->pix_fmts[0] : AV_PIX_FMT_RGB24;
  e.enc->width = width;
  e.enc->height = height;
  e.enc->pix_fmt = pix;
  e.enc->time_base = AVRational{1, fps};
  e.enc->framerate = AVRational{fps, 1};
  e.enc->gop_size = 15;
  e.enc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;  // mjpeg from plain YUV
  // Must be set before avcodec_open2, which is where the encoder decides where its headers go.
  if (e.fmt->oformat->flags & AVFMT_GLOBALHEADER) e.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.enc, c, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(e.st->codecpar, e.enc) < 0) return false;
  e.st->time_base = e.enc->time_base;
  if (avio_open(&e.fmt->pb, path, AVIO_FLAG_WRITE) < 0) return false;
  e.fileOpen = true;
  if (avformat_write_header(e.fmt, nullptr) < 0) return false;

  e.frame->format = pix;
  e.frame->width = width;
  e.frame->height = height;
  if (av_frame_get_buffer(e.frame, 0) < 0) return false;
  // Source and target have the same size, so only the pixel format changes.
  e.sws = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, pix, SWS_POINT, nullptr, nullptr, nullptr);
  if (!e.sws) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int32_t i = 0; i < frames; ++i) {
    paint(i, rgb.data(), width * 3, user);
    // The encoder may still hold a reference to the last frame's buffer; this gives the frame a
    // fresh one in that case, so the drawing below cannot alter a picture still being encoded.
    if (av_frame_make_writable(e.frame) < 0) return false;
    const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int lines[4] = {width * 3, 0, 0, 0};
    sws_scale(e.sws, src, lines, 0, height, e.frame->data, e.frame->linesize);
    // In units of 1/fps: at 15 fps, frame 30 is shown at 2 seconds.
    e.frame->pts = i;
    if (avcodec_send_frame(e.enc, e.frame) < 0 || !e.drain()) return false;
  }
  // A null frame puts the encoder into flush mode, so drain also collects the packets it held
  // back.
  if (avcodec_send_frame(e.enc, nullptr) < 0 || !e.drain()) return false;
  return av_write_trailer(e.fmt) >= 0;
}
