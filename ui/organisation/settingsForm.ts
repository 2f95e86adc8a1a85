// The settings tab of a project, client or tag: the form follows the loaded record, saving writes it
// and reloads the record, deleting (after the type-to-confirm dialog) leaves for the list page.
import { ref, watch, type Ref } from 'vue'
import { useRouter } from 'vue-router'
import { fillForm, formBody, type FormBody } from './forms'
import { useTask } from './task'

export interface SettingsActions<F> {
  reload: () => Promise<void>
  update: (id: string, body: FormBody<F>) => Promise<unknown>
  remove: (id: string) => Promise<unknown>
  listPath: string
  updated: string
  updateFailed: string
  deleted: string
  deleteFailed: string
}

export function useSettingsForm<F extends { name: string }>(item: Ref<{ id: string } | null>, form: F, a: SettingsActions<F>) {
  const router = useRouter()
  watch(item, (record) => record && fillForm(form, record), { immediate: true })

  const saving = useTask(
    async (id: string) => {
      await a.update(id, formBody(form))
      await a.reload()
    },
    a.updated,
    a.updateFailed,
  )
  async function save() {
    if (!item.value || !form.name.trim()) return
    await saving.run(item.value.id)
  }

  const confirmOpen = ref(false)
  const deleting = useTask(
    async (id: string) => {
      await a.remove(id)
      confirmOpen.value = false
    },
    a.deleted,
    a.deleteFailed,
    () => router.push(a.listPath),
  )
  async function remove() {
    if (!item.value) return
    await deleting.run(item.value.id)
  }

  return { saving: saving.busy, save, confirmOpen, deleting: deleting.busy, remove }
}
