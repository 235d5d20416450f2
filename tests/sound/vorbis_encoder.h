// Ogg Vorbis files for the sound tests, encoded here with libvorbisenc.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <functional>

#include "sound_fixture.h"

namespace qr::testing {

// frames of the given samples (-1..1) as an Ogg Vorbis file.
inline Bytes EncodeVorbisFile(int channels, int rate, int frames,
                              const std::function<float(int frame, int channel)>& sample) {
  vorbis_info info;
  vorbis_info_init(&info);
  // Variable-bitrate quality 0.4 on libvorbisenc's -0.1 to 1 scale.
  vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // The serial number 7 identifies the single logical stream in the file.
  ogg_stream_init(&stream, 7);
  Bytes out;
  ogg_page page;
  // With force, ogg_stream_flush emits whatever is buffered, even a part-filled page; without it,
  // ogg_stream_pageout emits only full pages. Each page is appended as its header bytes followed
  // by its body bytes.
  auto flushPages = [&](bool force) {
    while (force ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
      out.insert(out.end(), page.header, page.header + page.header_len);
      out.insert(out.end(), page.body, page.body + page.body_len);
    }
  };
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codePacket);
  // The three header packets are flushed before any audio is queued, so the audio starts on a
  // fresh page.
  flushPages(true);
  // The input goes in chunks of up to 1024 frames. When frames is a multiple of 1024, the last
  // pass has n of 0 and ends the loop. For example, 2048 frames give passes at 0, 1024 and 2048.
  for (int at = 0; at <= frames; at += 1024) {
    int n = std::min(1024, frames - at);
    if (n > 0) {
      // The buffer is one float array per channel, so samples are written as buffer[c][i], not
      // interleaved.
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = sample(at + i, c);
    }
    // A count of 0 tells libvorbis that the input has ended.
    vorbis_analysis_wrote(&dsp, n > 0 ? n : 0);
    if (n <= 0) break;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        flushPages(false);
      }
    }
  }
  // This marks the end of input so the encoder gives up its last blocks. Their packets are only
  // queued here, and the forced flush below writes them all out.
  vorbis_analysis_wrote(&dsp, 0);
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&dsp, &packet)) ogg_stream_packetin(&stream, &packet);
  }
  flushPages(true);
  // Teardown runs in the reverse order of the init calls.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace qr::testing
