#!/usr/bin/env python3
# Writes tests/video_engine/fake_video_core_ops.h from the engine core's
# sub-interfaces: one recording override per operation. Run from the
# repository root after changing src/video_engine/common/vie_interfaces.h.
import re
src=open('src/video_engine/common/vie_interfaces.h').read()
manual={'ViEBase':{'Init','LastError','RegisterBWEChangedCallback','CreateChannel','CreateDecChannel','CreateConnection',
                   'GetNetATESendParam','SetNetATESendParam'},
        'ViECodec':{'GetCodec','IsSupportHardCodec','SetSendCodec'},
        'ViENetwork':{'RegisterSendTransport','DeregisterSendTransport','SetSendDestination'},
        'ViERTP_RTCP':{'SetRTCPCName'}}
out=[]
names=[]
for m in re.finditer(r'class (ViE\w+) : public ViEInterface \{(.*?)\n\};',src,re.S):
    cls,body=m.group(1),m.group(2)
    short=cls[3:].replace('_','')
    opsname='Fake%sOps'%short
    names.append(opsname)
    out.append('class %s : public FakeInterface<vme_engine::%s> {'%(opsname,cls))
    out.append('public:')
    out.append('    using FakeInterface::FakeInterface;')
    for f in re.finditer(r'virtual\s+([\w:\s\*&]+?)\s*(\w+)\(([^)]*)\)\s*=\s*0;',body,re.S):
        ret,name,args=f.group(1).strip(),f.group(2),' '.join(f.group(3).split())
        if name in manual.get(cls,()):
            continue
        argnames=[]
        if args:
            for a in args.split(','):
                argnames.append(re.findall(r'(\w+)\s*$',a.strip())[0])
        rec='FakeArgs(%s)'%', '.join(argnames) if argnames else 'std::vector<int64_t>{}'
        call='FakeAnswer(core_, "%s::%s", %s, 0)'%(cls,name,rec)
        sig='    %s %s(%s) override'%(ret,name,args)
        out.append(sig)
        out.append('    {')
        if ret=='void':
            out.append('        (void)%s;'%call)
        elif ret=='void *':
            out.append('        return %s == 0 ? FakeHandle(core_) : nullptr;'%call)
        elif ret=='uint32_t':
            out.append('        return static_cast<uint32_t>(%s);'%call)
        else:
            out.append('        return %s;'%call)
        out.append('    }')
    out.append('};')
    out.append('')
hdr='''// Generated from video_engine/common/vie_interfaces.h: every operation of the
// engine core's sub-interfaces records its call with its arguments and
// answers its script (0 when none). Operations with behaviour of their own
// are left to the classes in fake_video_core.h.
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_CORE_OPS_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_CORE_OPS_H

// Included by fake_video_core.h only.

namespace vme_test {
namespace generated {

// The engine's record and observer types, unqualified as the interface
// header names them.
using namespace vme_engine;

'''
open('tests/video_engine/fake_video_core_ops.h','w').write(hdr+'\n'.join(out)+'}  // namespace generated\n\n'+''.join('using generated::%s;\n'%n for n in names)+'\n}  // namespace vme_test\n\n#endif\n')
