// Shader descriptions: keyed samplers and parameters, declarations, the
// shader's own copy.
#include "engine/scene/materials/shader.h"
#include "tests/engine/scene/materials/material_fixtures.h"

namespace {
using ShaderTest = SceneTest;
}

// A record's key is its first word. The second {4, ...} record overwrites the one already stored
// at index 0 instead of being appended, so later lookups by index keep their positions.
TEST_F(ShaderTest, ParamsAndSamplersReplaceTheFirstRecordOfTheirKey)
{
    qztPtr<qzcShader> s(New<qzcShader>());
    s->AddParam(qzsShaderParam{{4, 1, 1, 1}});
    s->AddParam(qzsShaderParam{{4, 2, 3, 5}});
    ASSERT_EQ(s->GetParamCount(), 1);
    EXPECT_EQ(s->GetParam(0).words[1], 2u);
    EXPECT_EQ(s->GetParam(0).words[3], 5u);
    // Key 6 matches no stored record, so this one is appended and the count goes to 2.
    s->AddParam(qzsShaderParam{{6, 0, 0, 0}});
    EXPECT_EQ(s->GetParamCount(), 2);

    s->AddSampler(qzsShaderSampler{{1, 0, 0, 0, 0, 0, 0, 0}});
    s->AddSampler(qzsShaderSampler{{2, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(s->GetSamplerCount(), 2);
    // Key 2 sits at index 1, so the sampler there is overwritten whole, down to word 7, while
    // index 0 keeps its zeros.
    s->AddSampler(qzsShaderSampler{{2, 9, 9, 9, 9, 9, 9, 9}});
    ASSERT_EQ(s->GetSamplerCount(), 2);
    EXPECT_EQ(s->GetSampler(1).words[7], 9u);
    EXPECT_EQ(s->GetSampler(0).words[7], 0u);

    // Declarations are never merged.
    s->AddVertexDeclaration(qzsVertexDeclaration{{1, 1}});
    s->AddVertexDeclaration(qzsVertexDeclaration{{1, 1}});
    EXPECT_EQ(s->GetVertexDeclarationCount(), 2);
}

TEST_F(ShaderTest, AFileWithTwoRecordsOfOneKeyReplacesTheFirst)
{
    // Eight words make two four-word parameters, both with key 3. Loading doesn't merge them. A
    // later AddParam stops at the first match, so index 0 changes and the duplicate at index 1
    // keeps its 1s.
    SceneFileBuilder file;
    const int32_t s = file.Add(73);
    file.Chunk(s, "parm", Words({3, 0, 0, 0, 3, 1, 1, 1}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcShader* shader = static_cast<qzcShader*>(top.get());
    ASSERT_EQ(shader->GetParamCount(), 2);  // loaded as stored
    shader->AddParam(qzsShaderParam{{3, 7, 7, 7}});
    ASSERT_EQ(shader->GetParamCount(), 2);
    EXPECT_EQ(shader->GetParam(0).words[1], 7u);
    EXPECT_EQ(shader->GetParam(1).words[1], 1u);
}

TEST_F(ShaderTest, CopiesCarryTheRecordsButNotTheFlags)
{
    qztPtr<qzcShader> s(New<qzcShader>());
    s->SetName("fx");
    s->AddVertexDeclaration(qzsVertexDeclaration{{5, 6}});
    s->AddSampler(qzsShaderSampler{{1, 2, 3, 4, 5, 6, 7, 8}});
    s->AddParam(qzsShaderParam{{9, 8, 7, 6}});
    // The flag is raised before the copy is taken, so the zero flag word at the end shows that
    // Copy leaves flags behind while it carries the name and the records.
    s->GetFlags().raise(0x10);
    qztPtr<qzcShader> copy(static_cast<qzcShader*>(s->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_STREQ(copy->GetName(), "fx");
    ASSERT_EQ(copy->GetVertexDeclarationCount(), 1);
    EXPECT_EQ(copy->GetVertexDeclaration(0).words[1], 6u);
    ASSERT_EQ(copy->GetSamplerCount(), 1);
    EXPECT_EQ(copy->GetSampler(0).words[5], 6u);
    ASSERT_EQ(copy->GetParamCount(), 1);
    EXPECT_EQ(copy->GetParam(0).words[3], 6u);
    EXPECT_EQ(copy->GetFlags().word(), 0u);
}
