// One rate history on a page: its list and its entry form, with the add and delete of the page's rules
// (an invalid amount sends nothing and says nothing; a failure keeps the form).
import { ref, type Ref } from 'vue'
import type { Rate, RateWrite } from '../../core/api/rates'
import { useNotify } from '../../core/toast'
import { parseRateAmount, todayUtc, type RateForm } from './rateForm'
import { errorText } from '../../core/api/client'

export interface RateTexts {
  added: string
  addFailed: string
  deleted: string
  deleteFailed: string
}

export const RATE_TEXTS: RateTexts = { added: 'Rate added', addFailed: 'Failed to add rate', deleted: 'Rate deleted', deleteFailed: 'Failed to delete rate' }
export const TAG_RATE_TEXTS: RateTexts = {
  added: 'Tag rate added',
  addFailed: 'Failed to add tag rate',
  deleted: 'Tag rate deleted',
  deleteFailed: 'Failed to delete tag rate',
}

/** Adds from `form` through `send`; true when something was sent and saved. */
export async function addFromForm(form: RateForm, busy: Ref<boolean>, send: (body: RateWrite) => Promise<void>, after: () => Promise<void>, texts: RateTexts, notify: ReturnType<typeof useNotify>): Promise<boolean> {
  const rate = parseRateAmount(form.amount)
  if (rate === null || busy.value) return false
  busy.value = true
  try {
    await send({ rate, effectiveFrom: form.effectiveFrom })
    form.amount = ''
    form.effectiveFrom = todayUtc()
    notify(texts.added, 'success')
    await after()
    return true
  } catch (e) {
    notify(texts.addFailed, 'error', errorText(e))
    return false
  } finally {
    busy.value = false
  }
}

export async function removeRate(rate: Rate, remove: (id: string) => Promise<void>, after: () => Promise<void>, texts: RateTexts, notify: ReturnType<typeof useNotify>): Promise<void> {
  try {
    await remove(rate.id)
    notify(texts.deleted, 'success')
    await after()
  } catch (e) {
    notify(texts.deleteFailed, 'error', errorText(e))
  }
}

/** A list loaded on demand that remembers whether its last load failed. */
export function useRateList(load: () => Promise<Rate[]> | null) {
  const rates = ref<Rate[]>([])
  const loading = ref(false)
  const failed = ref(false)
  let seq = 0
  async function reload(): Promise<void> {
    const pending = load()
    if (!pending) return
    const mine = ++seq
    loading.value = true
    try {
      const list = await pending
      if (mine !== seq) return
      rates.value = list
      failed.value = false
    } catch {
      if (mine !== seq) return
      rates.value = []
      failed.value = true
    } finally {
      if (mine === seq) loading.value = false
    }
  }
  return { rates, loading, failed, reload }
}


