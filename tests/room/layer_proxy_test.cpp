#include "room_support.h"

#include "room/layer_build.h"

namespace {

void Nothing(RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {}

RValue Number(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

RValue Object(TBObjectBase* o)
{
    RValue v;
    RValue_FromCachedObject(&v, o);
    return v;
}

class LayerProxyTest : public RoomTest {
protected:
    static inline int s_ScriptInstances = 0;
    LayerProxyTest()
    {
        s_ScriptInstances = 0;
        Layer_FreeScriptInstance();
        static FakeInstance scriptSelf;
        g_LayerHooks.scriptInstanceCreate = [] {
            ++s_ScriptInstances;
            return AsInstance(&scriptSelf);
        };
    }
    ~LayerProxyTest() override { Layer_FreeScriptInstance(); }

    static TBObjectBase* Method() { return Function_CreateNative(Nothing, 0, false); }

    CRoom room_;
};

TEST_F(LayerProxyTest, WhatCountsAsASetScript)
{
    CLayer* layer = Layer_Create(&room_, 0, "s");
    EXPECT_FALSE(Layer_HasScriptBegin(layer)); // a fresh layer holds -1
    EXPECT_EQ(layer->beginScript.real, -1.0);
    struct Case {
        RValue value;
        bool set;
    } cases[] = {{Number(-1), false}, {Number(0), true}, {Number(12.7), true}, {Number(-0.5), true}};
    for (const Case& c : cases) {
        Layer_SetScriptEnd(layer, &c.value);
        EXPECT_EQ(Layer_HasScriptEnd(layer), c.set) << c.value.real;
    }
    RValue b;
    RValue_FromBool(&b, true);
    Layer_SetScriptBegin(layer, &b);
    EXPECT_TRUE(Layer_HasScriptBegin(layer));
    RValue m = Object(Method());
    Layer_SetScriptBegin(layer, &m);
    EXPECT_TRUE(Layer_HasScriptBegin(layer));
    EXPECT_EQ(layer->beginScript.obj, m.obj);
}

TEST_F(LayerProxyTest, AnInvalidScriptReferenceIsRaisedAndLeavesTheOldScript)
{
    CLayer* layer = Layer_Create(&room_, 0, "s");
    RValue three = Number(3);
    Layer_SetScriptEnd(layer, &three);
    RValue text;
    RValue_CreateString(&text, "script");
    EXPECT_EQ(RaisedMessage([&] { Layer_SetScriptEnd(layer, &text); }), "layer_script_end :: invalid script reference");
    EXPECT_EQ(layer->endScript.real, 3.0);
    RValue plain = Object(NewStruct()); // an object that is not callable
    EXPECT_EQ(RaisedMessage([&] { Layer_SetScriptBegin(layer, &plain); }),
              "layer_script_begin :: invalid script reference");
    EXPECT_FALSE(Layer_HasScriptBegin(layer));

    // A suppressed reporter only records the error, and the value is stored.
    g_ErrorSuppress = true;
    Layer_SetScriptEnd(layer, &text);
    g_ErrorSuppress = false;
    EXPECT_TRUE(g_ErrorSeen);
    EXPECT_EQ(RValue_Kind(&layer->endScript), KIND_STRING);
    RValue_Reset(&text);

    // Copying a room whose layer holds such a value raises the error too.
    CRoom running;
    EXPECT_EQ(RaisedMessage([&] { Layer_CopyRoomLayers(&running, &room_); }),
              "layer_script_end :: invalid script reference");
}

TEST_F(LayerProxyTest, OneProxyKeepsTheLayersObjectsAliveWhileTheLayerLives)
{
    CLayer* layer = Layer_Create(&room_, 0, "methods");
    RValue number = Number(4);
    Layer_SetScriptBegin(layer, &number);
    EXPECT_EQ(layer->proxy, nullptr); // numbers need no proxy

    TBObjectBase* begin = Method();
    TBObjectBase* end = Method();
    TBObjectBase* effect = NewStruct();
    CWeakRef* watchBegin = Watch(begin);
    CWeakRef* watchEnd = Watch(end);
    CWeakRef* watchEffect = Watch(effect);
    RValue b = Object(begin), e = Object(end), fx = Object(effect);
    Layer_SetScriptBegin(layer, &b);
    Layer_GCProxy* proxy = layer->proxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->objectKind, kObjectKindContainer);
    Layer_SetScriptEnd(layer, &e);
    Layer_SetEffect(layer, &fx);
    EXPECT_EQ(layer->proxy, proxy); // reused
    CWeakRef* watchProxy = Watch(proxy);

    for (int generation : {0, 4})
        GC_Step(generation);
    EXPECT_TRUE(Alive(watchBegin) && Alive(watchEnd) && Alive(watchEffect));

    // Replacing a method lets the old one go; the layer's others stay.
    RValue zero = Number(0);
    Layer_SetScriptBegin(layer, &zero);
    GC_Step(4);
    EXPECT_FALSE(Alive(watchBegin));
    EXPECT_TRUE(Alive(watchEnd));

    Layer_Delete(&room_, layer->id); // the layer lets its proxy go
    GC_Step(4);
    EXPECT_FALSE(Alive(watchEnd));
    EXPECT_FALSE(Alive(watchEffect));
    EXPECT_FALSE(Alive(watchProxy));
}

TEST_F(LayerProxyTest, CopiedScriptedLayersMakeTheScriptInstanceOnceUntilRoomEnd)
{
    Layer_Create(&room_, 0, "plain");
    CRoom running;
    Layer_CopyRoomLayers(&running, &room_);
    EXPECT_EQ(s_ScriptInstances, 0);
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);

    CLayer* scripted = Layer_Create(&room_, 5, "scripted");
    TBObjectBase* method = Method();
    RValue m = Object(method);
    Layer_SetScriptEnd(scripted, &m);
    // An effect instance on the layer enters the room's effect layers.
    TBObjectBase* fx = NewStruct();
    fx->objectKind = 22;
    RValue f = Object(fx);
    Layer_SetEffect(scripted, &f);
    Layer_CopyRoomLayers(&running, &room_);
    Layer_CopyRoomLayers(&running, &room_);
    EXPECT_EQ(s_ScriptInstances, 1);
    EXPECT_NE(Layer_ScriptInstance(), nullptr);
    CLayer* copy = Layer_Find(&running, scripted->id);
    EXPECT_EQ(copy->endScript.obj, method);
    EXPECT_NE(copy->proxy, nullptr);
    EXPECT_NE(copy->proxy, scripted->proxy);
    ASSERT_EQ(running.effectLayerIds.count, 1);
    EXPECT_EQ(running.effectLayerIds[0], scripted->id);

    Layer_EndRoom(&running);
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
    Layer_CopyRoomLayers(&running, &room_);
    EXPECT_EQ(s_ScriptInstances, 2);
    fx->objectKind = kObjectKindStruct;
}

} // namespace
