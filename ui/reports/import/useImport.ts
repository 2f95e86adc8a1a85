// The import view's state: the chosen file, the parsed entries and their mappings, and the send. One
// instance per visit of the view; leaving it discards everything.
import { computed, markRaw, onBeforeUnmount, ref, shallowRef, watch } from 'vue'
import { errorMessage } from '../../core/api/client'
import { importEntries, type ImportResult } from '../../core/api/imports'
import { requestRefresh } from '../../core/revision'
import { useWorkspaceStore } from '../../core/stores/workspace'
import { useNotify } from '../../core/toast'
import { useProjectStore, useTagStore } from '../../organisation/stores'
import { configuredInstanceIds } from './configuredInstances'
import { fileProblem } from './fileCheck'
import { choose, mapProjects, mapTags, type MappingChoice } from './mapping'
import { parseInBackground } from './parseInBackground'
import { importRequest, inFileRows } from './requestBody'
import { creations, figuresOf, unconfiguredInstances } from './summary'
import { ImportFileError, type DateOrder, type ImportEntry, type ImportFormat, type ImportMapping } from './types'

export type ImportStep = 'upload' | 'mapping' | 'summary'
export type ImportState = 'confirm' | 'importing' | 'done'
export type DateFormatChoice = 'auto' | DateOrder

export function useImport() {
  const projects = useProjectStore()
  const tags = useTagStore()
  const workspaces = useWorkspaceStore()
  const notify = useNotify()

  const step = ref<ImportStep>('upload')
  const file = shallowRef<File | null>(null)
  const dateFormat = ref<DateFormatChoice>('auto')
  // a file's entries are many and never change once read: kept out of deep reactivity
  const entries = shallowRef<ImportEntry[]>([])
  const projectMappings = ref<ImportMapping[]>([])
  const tagMappings = ref<ImportMapping[]>([])
  const detectedFormat = ref<ImportFormat | null>(null)
  const uploadError = ref('')
  const parsing = ref(false)
  const progress = ref(0)
  const importState = ref<ImportState>('confirm')
  const result = ref<ImportResult | null>(null)
  const importError = ref('')
  const configured = shallowRef<ReadonlySet<string>>(new Set())

  const figures = computed(() => figuresOf(entries.value))
  const newProjectCount = computed(() => creations(projectMappings.value))
  const newTagCount = computed(() => creations(tagMappings.value))
  const missingInstances = computed(() => unconfiguredInstances(entries.value, configured.value))

  let parse: AbortController | null = null
  onBeforeUnmount(() => parse?.abort())

  function chooseFile(chosen: File) {
    const problem = fileProblem(chosen)
    if (problem) {
      uploadError.value = problem
      return
    }
    file.value = chosen
    uploadError.value = ''
    detectedFormat.value = null
  }

  function removeFile() {
    file.value = null
    uploadError.value = ''
    detectedFormat.value = null
  }

  async function next() {
    const chosen = file.value
    if (!chosen || parsing.value) return
    parsing.value = true
    progress.value = 0
    uploadError.value = ''
    parse = new AbortController()
    try {
      const [parsed, instances] = await Promise.all([
        parseInBackground(chosen, dateFormat.value === 'auto' ? undefined : dateFormat.value, (share) => (progress.value = share), parse.signal),
        configuredInstanceIds(),
        projects.fetch(),
        tags.fetch(),
      ])
      // without the lists every name would look new; that is a failure, not an empty workspace
      if (projects.failed || tags.failed) throw new ImportFileError('Failed to load your projects and tags. Please try again.')
      detectedFormat.value = parsed.format
      if (!parsed.entries.length) throw new ImportFileError('No entries found in file.')
      entries.value = markRaw(parsed.entries)
      configured.value = instances
      projectMappings.value = mapProjects(parsed.entries, projects.projects)
      tagMappings.value = mapTags(parsed.entries, tags.tags)
      step.value = 'mapping'
    } catch (e) {
      if ((e as Error)?.name === 'AbortError') return
      uploadError.value = e instanceof ImportFileError ? e.message : 'Failed to parse file.'
    } finally {
      parsing.value = false
      parse = null
    }
  }

  function chooseProject(importName: string, choice: MappingChoice) {
    projectMappings.value = choose(projectMappings.value, importName, choice, projects.projects)
  }

  function chooseTag(importName: string, choice: MappingChoice) {
    tagMappings.value = choose(tagMappings.value, importName, choice, tags.tags)
  }

  function review() {
    if (!figures.value.validCount) return
    importState.value = 'confirm'
    step.value = 'summary'
  }

  function backToUpload() {
    step.value = 'upload'
  }

  /** From the summary, or after a failed send: the mappings stay as they were chosen. */
  function backToMapping() {
    importState.value = 'confirm'
    importError.value = ''
    step.value = 'mapping'
  }

  async function runImport() {
    if (importState.value === 'importing') return
    importState.value = 'importing'
    result.value = null
    importError.value = ''
    try {
      result.value = await importEntries(importRequest(entries.value, projectMappings.value, tagMappings.value))
      notify(`Imported ${result.value.created} time entries`, 'success')
      requestRefresh()
    } catch (e) {
      importError.value = inFileRows(errorMessage(e) ?? 'Import failed.', entries.value)
      notify('Import failed', 'error')
    }
    // new projects and tags, when there were any, belong in the lists
    if (result.value && (result.value.newProjects.length || result.value.newTags.length)) void Promise.all([projects.fetch(), tags.fetch()])
    importState.value = 'done'
  }

  // Mappings name the records of one workspace: after a switch they would point elsewhere.
  watch(
    () => workspaces.activeId,
    () => {
      if (step.value !== 'upload' && importState.value !== 'importing' && !(importState.value === 'done' && result.value)) {
        step.value = 'upload'
        importState.value = 'confirm'
      }
    },
  )

  return {
    step, file, dateFormat, entries, projectMappings, tagMappings, detectedFormat, uploadError, parsing, progress,
    importState, result, importError, figures, newProjectCount, newTagCount, missingInstances,
    projects: computed(() => projects.projects), tags: computed(() => tags.tags),
    chooseFile, removeFile, next, chooseProject, chooseTag, review, backToUpload, backToMapping, runImport,
  }
}

export type ImportFlow = ReturnType<typeof useImport>
