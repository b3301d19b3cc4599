#include "frame/LmAlgInit.h"

#include "frame/lm_signals.h"
#include "platform/dbgcon.h"
#include "platform/ose.h"

void lm_alg_main()
{
    LmAlgInit();
}

void LmAlgInit(CXAlgorithm* (*create)())
{
    static const SIGSELECT kProgApiOnly[] = {1, PROG_API_PTR_SIG};
    static const SIGSELECT kAnySignal[] = {0};

    CXAlgorithm* algorithm = create ? create() : nullptr;
    if (!algorithm) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        union SIGNAL* sig = receive(kProgApiOnly);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        algorithm->ProgApiPtrSet(sig->prog_api_ptr.prog_api);

        union SIGNAL* reply = alloc(sizeof(AlgPtrSig), ALG_PTR_SIG);
        reply->alg_ptr.algorithm = algorithm;
        send(&reply, sender(&sig));
        dbgprintf("LmAlgInit():  Sent ptr to CXAlgorithm.\n");
        free_buf(&sig);
    }

    for (;;) {
        union SIGNAL* sig = receive(kAnySignal);
        if (sig->sig_no == ALG_DESTRUCT_SIG) {
            if (algorithm) {
                CXAlgorithm::AlgorithmDestruct(algorithm);
                algorithm = nullptr;
            }
            union SIGNAL* reply = alloc(sizeof(AlgDestructSig), ALG_DESTRUCT_SIG);
            send(&reply, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf(&sig);
    }
}
