// The check of FLAC files before the mixer gets them. The mixer's FLAC reader
// trusts what the stream says of itself: it copies every comment entry with
// strdup (a comment of no bytes has no entry), and it reads as many channels
// of each frame as the stream's header announced, whatever the frame holds.
// A damaged or hostile file from a downloaded map crashed the program in
// either place; here the same decoder reads the file once first, the way the
// mixer does: the header, then a seek to the start (the mixer's play), which
// searches the file for frames and can land on ones a plain read skips, then
// on to the end.
#include "shell/sound_local.h"

#include <FLAC/stream_decoder.h>
#include <cstring>

namespace
{
    struct flaccheck
    {
        const uchar *bytes;
        size_t size, pos = 0;
        bool streaminfo = false, frames = false, bad = false;
        unsigned channels = 0, bits = 0;
    };

    FLAC__StreamDecoderReadStatus readbytes(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *data)
    {
        flaccheck &c = *static_cast<flaccheck *>(data);
        size_t n = *bytes < c.size - c.pos ? *bytes : c.size - c.pos;
        memcpy(buffer, c.bytes + c.pos, n);
        c.pos += n;
        *bytes = n;
        return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    FLAC__StreamDecoderSeekStatus seekbytes(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *data)
    {
        flaccheck &c = *static_cast<flaccheck *>(data);
        if(offset > c.size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        c.pos = size_t(offset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    FLAC__StreamDecoderTellStatus tellbytes(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *data)
    {
        *offset = static_cast<flaccheck *>(data)->pos;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    FLAC__StreamDecoderLengthStatus lengthbytes(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *data)
    {
        *length = static_cast<flaccheck *>(data)->size;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    FLAC__bool endofbytes(const FLAC__StreamDecoder *, void *data)
    {
        const flaccheck &c = *static_cast<flaccheck *>(data);
        return c.pos >= c.size;
    }

    FLAC__StreamDecoderWriteStatus checkframe(const FLAC__StreamDecoder *, const FLAC__Frame *frame, const FLAC__int32 *const[], void *data)
    {
        flaccheck &c = *static_cast<flaccheck *>(data);
        c.frames = true;
        if(!c.streaminfo || frame->header.channels != c.channels || frame->header.bits_per_sample != c.bits)
        {
            c.bad = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void checkmetadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *block, void *data)
    {
        flaccheck &c = *static_cast<flaccheck *>(data);
        if(block->type == FLAC__METADATA_TYPE_STREAMINFO)
        {
            // The mixer takes each header it is given as the format.
            if(c.streaminfo) c.bad = true;
            c.streaminfo = true;
            c.channels = block->data.stream_info.channels;
            c.bits = block->data.stream_info.bits_per_sample;
        }
        else if(block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            const FLAC__StreamMetadata_VorbisComment &v = block->data.vorbis_comment;
            for(FLAC__uint32 i = 0; i < v.num_comments; i++)
                if(!v.comments || !v.comments[i].entry) c.bad = true;
        }
    }

    void ignoreerror(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}
}

bool othersoundformat(const uchar *head, size_t size)
{
    if(size < 4) return true;
    static const char *const marks[] = {"RIFF", "FORM", "OggS", "MThd"};
    for(const char *mark : marks)
        if(!memcmp(head, mark, 4)) return true;
    return false;
}

bool playableflac(const uchar *bytes, size_t size)
{
    // The decoder skips ID3 tags in front of the stream's mark; a file
    // without the mark after them is some other format's.
    size_t mark = 0;
    while(size - mark >= 10 && !memcmp(bytes + mark, "ID3", 3))
    {
        const uchar *tag = bytes + mark;
        size_t len = 10 + ((size_t(tag[6] & 0x7F) << 21) | (size_t(tag[7] & 0x7F) << 14) | (size_t(tag[8] & 0x7F) << 7) | size_t(tag[9] & 0x7F));
        if(tag[5] & 0x10) len += 10;
        if(len > size - mark) return true;
        mark += len;
    }
    // Any file not another reader's may reach the FLAC reader, which skips
    // bytes in front of the stream's mark: one that holds the mark anywhere
    // is checked whole.
    if(othersoundformat(bytes + mark, size - mark)) return true;
    if(!memmem(bytes + mark, size - mark, "fLaC", 4)) return true;
    FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
    if(!decoder) return false;
    FLAC__stream_decoder_set_md5_checking(decoder, false);
    FLAC__stream_decoder_set_metadata_respond_all(decoder);
    flaccheck c{bytes, size};
    bool ok = FLAC__stream_decoder_init_stream(decoder, readbytes, seekbytes, tellbytes, lengthbytes, endofbytes,
                                               checkframe, checkmetadata, ignoreerror, &c)
              == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    if(ok)
    {
        FLAC__stream_decoder_process_until_end_of_metadata(decoder);
        // A seek that fails leaves the decoder needing a flush, as the
        // mixer's would; the rest of the file is read all the same.
        if(!c.bad && !FLAC__stream_decoder_seek_absolute(decoder, 0)) FLAC__stream_decoder_flush(decoder);
        if(!c.bad) FLAC__stream_decoder_process_until_end_of_stream(decoder);
        FLAC__stream_decoder_finish(decoder);
        ok = !c.bad;
    }
    FLAC__stream_decoder_delete(decoder);
    return ok;
}
