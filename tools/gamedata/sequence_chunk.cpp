// The SEQN chunk: {u32, list of sequence offsets}; each sequence record
// with its message keyframes, tracks (tags, curves, sub-tracks, then the
// keyframe section aligned to 4 bytes), event entries and moment keyframes.
#include "gamedata/writer.h"

namespace gamedata {

namespace {

void WriteCurve(CChunk& c, const AnimCurveRecord& curve)
{
    c.U32(0).U32(uint32_t(curve.channels.size()));
    for (const CurveChannelRecord& channel : curve.channels) {
        c.TextOrNone(channel.name).I32(channel.type).I32(channel.iterations).U32(uint32_t(channel.points.size()));
        for (const CurvePointRecord& p : channel.points)
            c.F32(p.posx).F32(p.value).F32(p.inX).F32(p.inY).F32(p.outX).F32(p.outY);
    }
}

void WriteKeyframes(CChunk& c, const std::vector<SequenceKeyframeRecord>& keyframes)
{
    c.U32(uint32_t(keyframes.size()));
    for (const SequenceKeyframeRecord& k : keyframes) {
        c.F32(k.frame).F32(k.length).I32(k.stretch ? 1 : 0).I32(k.disabled ? 1 : 0).U32(uint32_t(k.keys.size()));
        for (const SequenceKeyRecord& key : k.keys) {
            c.I32(key.channel);
            for (const SequenceWord& w : key.data) {
                if (const auto* i = std::get_if<int32_t>(&w))
                    c.I32(*i);
                else if (const auto* f = std::get_if<float>(&w))
                    c.F32(*f);
                else if (const auto* t = std::get_if<std::string>(&w))
                    c.Text(*t);
                else
                    c.U32(0);
            }
            if (key.curve)
                WriteCurve(c, *key.curve);
        }
    }
}

void WriteTrack(CChunk& c, const SequenceTrackRecord& t)
{
    c.Text(t.model).TextOrNone(t.name).I32(t.subType).I32(t.traits).I32(t.creationTrack ? 1 : 0);
    c.U32(uint32_t(t.tags.size())).U32(uint32_t(t.curves.size())).U32(uint32_t(t.subTracks.size()));
    for (const auto& [kind, link] : t.tags) {
        c.I32(kind);
        if (kind == 0)
            c.I32(link);
    }
    for (const std::optional<AnimCurveRecord>& curve : t.curves) {
        c.Text(curve ? "OVAnimCurve" : "OVOther");
        if (curve)
            WriteCurve(c, *curve);
    }
    for (const SequenceTrackRecord& sub : t.subTracks)
        WriteTrack(c, sub);
    if (!t.keyed)
        return;
    c.Align(4);
    if (t.parameter)
        c.I32(t.interpolation);
    WriteKeyframes(c, t.keyframes);
}

SequenceKeyRecord Key(int32_t channel, std::vector<SequenceWord> data)
{
    SequenceKeyRecord k;
    k.channel = channel;
    k.data = std::move(data);
    return k;
}

} // namespace

SequenceKeyRecord Key_Index(int32_t channel, int32_t index) { return Key(channel, {index}); }
SequenceKeyRecord Key_Audio(int32_t channel, int32_t sound, int32_t emitter, int32_t mode)
{
    return Key(channel, {sound, emitter, mode});
}
SequenceKeyRecord Key_Real(int32_t channel, float value, int32_t curveIndex) { return Key(channel, {value, 0, curveIndex}); }
SequenceKeyRecord Key_Colour(int32_t channel, uint32_t colour, int32_t curveIndex)
{
    return Key(channel, {int32_t(colour), 0, curveIndex});
}
SequenceKeyRecord Key_Bool(int32_t channel, int32_t word) { return Key(channel, {word}); }
SequenceKeyRecord Key_String(int32_t channel, const std::string& value) { return Key(channel, {value}); }
SequenceKeyRecord Key_Text(int32_t channel, const std::string& text, int32_t wrap, int32_t alignment, int32_t font)
{
    return Key(channel, {text, wrap, alignment, font});
}
SequenceKeyRecord Key_Messages(int32_t channel, const std::vector<std::string>& messages)
{
    std::vector<SequenceWord> data{int32_t(messages.size())};
    for (const std::string& m : messages)
        data.emplace_back(m);
    return Key(channel, std::move(data));
}
SequenceKeyRecord Key_Moment(int32_t channel, const std::string& function) { return Key(channel, {1, function}); }

SequenceTrackRecord Track_Of(const std::string& model, std::optional<std::string> name)
{
    SequenceTrackRecord t;
    t.model = "GM" + model;
    t.name = std::move(name);
    t.parameter = model == "RealTrack" || model == "ColourTrack";
    t.keyed = !(model == "ClipMaskTrack" || model == "ClipMask_Mask" || model == "ClipMask_Subject" ||
                model == "GroupTrack");
    return t;
}

SequenceRecord SequenceRecord_EveryTrackKind()
{
    AnimCurveRecord curve;
    curve.channels = {{"x", 0, 16, {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}}}};
    auto keyframe = [](float frame, std::vector<SequenceKeyRecord> keys) {
        SequenceKeyframeRecord k;
        k.frame = frame;
        k.length = 10.0f;
        k.keys = std::move(keys);
        return k;
    };
    SequenceRecord s;
    s.name = "seq_every";
    s.length = 60.0f;
    s.messages = {keyframe(10, {Key_Messages(0, {"hello", "world"})})};
    s.moments = {keyframe(20, {Key_Moment(0, "scr_first")})};
    s.events = {{0, "scr_first"}, {3, ""}};

    SequenceTrackRecord position = Track_Of("RealTrack", "position");
    position.subType = 14;
    position.interpolation = 1;
    SequenceKeyRecord curved = Key_Real(0, 4.0f);
    curved.data[1] = 1; // the embedded flag
    curved.curve = curve;
    position.keyframes = {keyframe(0, {curved, Key_Real(1, 2.0f)})};
    position.curves = {curve, std::nullopt};
    SequenceTrackRecord blend = Track_Of("ColourTrack", "blend_multiply");
    blend.subType = 10;
    blend.keyframes = {keyframe(0, {Key_Colour(0, 0xFF00FF00)})};
    SequenceTrackRecord graphic = Track_Of("GraphicTrack", "graphic");
    graphic.keyframes = {keyframe(0, {Key_Index(0, 0)})};
    graphic.subTracks = {position, blend};
    graphic.tags = {{1, 0}, {7, 0}};

    auto keyed = [&](const char* model, SequenceKeyRecord key) {
        SequenceTrackRecord t = Track_Of(model, model);
        t.keyframes = {keyframe(0, {std::move(key)})};
        return t;
    };
    SequenceTrackRecord clip = Track_Of("ClipMaskTrack");
    clip.subTracks = {Track_Of("ClipMask_Mask", "mask"), Track_Of("ClipMask_Subject", "subject")};
    SequenceTrackRecord linked = keyed("BoolTrack", Key_Bool(0, 256));
    linked.tags = {{0, 0}, {2, 0}};
    s.tracks = {graphic,
                keyed("AudioTrack", Key_Audio(0, 0, -1, 0)),
                keyed("StringTrack", Key_String(0, "words")),
                linked,
                keyed("SequenceTrack", Key_Index(0, 0)),
                clip,
                Track_Of("GroupTrack", "group"),
                keyed("SpriteFramesTrack", Key_Index(0, 1)),
                keyed("InstanceTrack", Key_Index(0, 0)),
                keyed("TextTrack", Key_Text(0, "text", 2, 0x0102, -1)),
                keyed("ParticleTrack", Key_Index(0, 0))};
    return s;
}

void Sequence_WriteRecord(CChunk& c, const SequenceRecord& s)
{
    c.TextOrNone(s.name).I32(s.loopmode).F32(s.playbackSpeed).I32(s.playbackSpeedType).F32(s.length);
    c.I32(s.xorigin).I32(s.yorigin).F32(s.volume);
    WriteKeyframes(c, s.messages);
    c.U32(uint32_t(s.tracks.size()));
    for (const SequenceTrackRecord& t : s.tracks)
        WriteTrack(c, t);
    c.U32(uint32_t(s.events.size()));
    for (const auto& [kind, name] : s.events)
        c.I32(kind).Text(name);
    WriteKeyframes(c, s.moments);
}

void Seqn_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.sequences.empty())
        return;
    CChunk& c = writer.AddChunk("SEQN");
    c.U32(1);
    Chunk_WriteSlots(
        writer, c, project.sequences, [&](const SequenceRecord& s, size_t) { Sequence_WriteRecord(c, s); }, 4);
}

} // namespace gamedata
